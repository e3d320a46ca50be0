// Tests of the path helpers and the file, folder and text-file functions on real folders.
#include "util/FileUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "platform/UserInterface.h"
#include "tests/support/TempDir.h"
#include "util/DateUtils.h"
#include "util/Timing.h"

namespace fs = std::filesystem;

namespace {

// Permission bits do not hold root back, so tests that expect a refused write or erase skip
// themselves when this is true.
bool RunningAsRoot() { return geteuid() == 0; }

// Dates a file at noon of the day the given number of calendar days before today. A file's age
// counts calendar days, so "now minus days" would be a day older when run just after midnight.
void MakeOld(const std::string& file, int days) {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  // The day may drop to zero or below; mktime carries it into the month before. On the 3rd, 10
  // days back gives -7, which mktime reads as a day of the previous month.
  parts.tm_mday -= days;
  parts.tm_hour = 12;
  parts.tm_min = 0;
  parts.tm_sec = 0;
  // Lets mktime work out whether daylight saving time held on the target day, which may differ
  // from today. Keeping today's flag could move the time by an hour.
  parts.tm_isdst = -1;
  auto when = std::chrono::system_clock::from_time_t(std::mktime(&parts));
  fs::last_write_time(file, std::chrono::file_clock::from_sys(when));
}

// Restores the current folder after tests that change it.
class KeepCurrentFolder {
public:
  KeepCurrentFolder() : saved_(fs::current_path()) {}
  // Runs however the test ends, also when a failed ASSERT returns early, so later tests start from
  // the same current folder.
  ~KeepCurrentFolder() { fs::current_path(saved_); }

private:
  fs::path saved_;
};

// Installs a headless user interface for the test, counting pumps.
class HeadlessScope {
public:
  HeadlessScope() {
    auto ui = std::make_unique<HeadlessUserInterface>();
    // The plain pointer has to be taken before the move, which leaves ui empty. Ownership goes to
    // InstallUserInterface; headless_ only looks at the object, so that tests can set its printer
    // and read its pumps.
    headless_ = ui.get();
    previous_ = InstallUserInterface(std::move(ui));
  }
  // Puts the earlier interface back, and whatever this call returns is dropped at once. A
  // reference got from ui() must therefore not be used after the scope ends.
  ~HeadlessScope() { InstallUserInterface(std::move(previous_)); }
  HeadlessUserInterface& ui() { return *headless_; }

private:
  HeadlessUserInterface* headless_ = nullptr;
  std::unique_ptr<UserInterface> previous_;
};

// Gives the message of an EQorvError, or "(no error)" when the call returns, so that a missing
// error fails the comparison with a readable text. Other exceptions pass through to the test
// framework.
std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const EQorvError& e) {
    return e.what();
  }
  return "(no error)";
}

// ---- Paths and names ----

struct PathCase {
  std::string input, expected;
};

class AddBackslashTest : public ::testing::TestWithParam<PathCase> {};
TEST_P(AddBackslashTest, Adds) { EXPECT_EQ(AddBackslash(GetParam().input), GetParam().expected); }
// Outer blanks are cut first, and a blank path stays empty, as a lone separator would turn it into
// the root folder. The separator follows the path's own style: a path with backslashes only gets a
// backslash, while one with a slash in it, or with no separator at all, gets a slash.
INSTANTIATE_TEST_SUITE_P(Cases, AddBackslashTest,
                         ::testing::Values(PathCase{"", ""}, PathCase{"  ", ""},
                                           PathCase{"/tmp/a ", "/tmp/a/"},
                                           PathCase{"/tmp/a/", "/tmp/a/"},
                                           PathCase{"%root%\\system\\", "%root%\\system\\"},
                                           PathCase{"%root%\\sites", "%root%\\sites\\"},
                                           PathCase{"/mixed\\style", "/mixed\\style/"},
                                           PathCase{"data", "data/"}));

class RemoveBackslashTest : public ::testing::TestWithParam<PathCase> {};
TEST_P(RemoveBackslashTest, Removes) {
  EXPECT_EQ(RemoveBackslash(GetParam().input), GetParam().expected);
}
// At most one separator is cut, after trailing blanks: "a//" becomes "a/", not "a".
INSTANTIATE_TEST_SUITE_P(Cases, RemoveBackslashTest,
                         ::testing::Values(PathCase{"", ""}, PathCase{"/tmp/a/ ", "/tmp/a"},
                                           PathCase{"a\\b\\", "a\\b"}, PathCase{"a//", "a/"},
                                           PathCase{"abc", "abc"}));

class JustFileNameTest : public ::testing::TestWithParam<PathCase> {};
TEST_P(JustFileNameTest, Cuts) { EXPECT_EQ(JustFileName(GetParam().input), GetParam().expected); }
// A drive colon ends the folder part just as a separator does, so "c:file.txt" gives "file.txt". A
// path that ends in a separator has no file name and gives an empty text.
INSTANTIATE_TEST_SUITE_P(Cases, JustFileNameTest,
                         ::testing::Values(PathCase{"C:\\dir\\file.txt", "file.txt"},
                                           PathCase{"c:file.txt", "file.txt"},
                                           PathCase{"/var/data/SYS.ADT", "SYS.ADT"},
                                           PathCase{"plain", "plain"}, PathCase{"dir/", ""},
                                           PathCase{"", ""}));

class JustPathTest : public ::testing::TestWithParam<PathCase> {};
TEST_P(JustPathTest, Cuts) { EXPECT_EQ(JustPath(GetParam().input), GetParam().expected); }
// The folder part keeps its last separator, so a file name can be appended directly. After a bare
// drive a backslash is put in: "C:x.txt" gives "C:\". A name without a folder gives an empty text,
// not the current folder.
INSTANTIATE_TEST_SUITE_P(Cases, JustPathTest,
                         ::testing::Values(PathCase{"C:\\dir\\file.txt", "C:\\dir\\"},
                                           PathCase{"/var/data/x.adt ", "/var/data/"},
                                           PathCase{"C:x.txt", "C:\\"}, PathCase{"x.txt", ""},
                                           PathCase{"/x", "/"}, PathCase{"", ""}));

class RemoveExtensionTest : public ::testing::TestWithParam<PathCase> {};
TEST_P(RemoveExtensionTest, Cuts) {
  EXPECT_EQ(RemoveExtension(GetParam().input), GetParam().expected);
}
// Only a dot after the last separator starts an extension, so the dot in "dir.d" is left alone. In
// ".hidden" the whole name counts as extension, and nothing remains.
INSTANTIATE_TEST_SUITE_P(Cases, RemoveExtensionTest,
                         ::testing::Values(PathCase{"report.txt", "report"},
                                           PathCase{"a.tar.gz", "a.tar"},
                                           PathCase{"/dir.d/noext", "/dir.d/noext"},
                                           PathCase{"C:\\dir.d\\noext", "C:\\dir.d\\noext"},
                                           PathCase{".hidden", ""}, PathCase{"", ""}));

class ExtractExtUpperTest : public ::testing::TestWithParam<PathCase> {};
TEST_P(ExtractExtUpperTest, Extracts) {
  EXPECT_EQ(ExtractExtUpper(GetParam().input), GetParam().expected);
}
// Unlike RemoveExtension, this looks for the last dot in the whole text, folders included, so
// "dir.d/file" gives "D/FILE". Pass a bare file name where folders may hold dots. The result is
// cut at 99 characters: 150 letters come back as 99.
INSTANTIATE_TEST_SUITE_P(Cases, ExtractExtUpperTest,
                         ::testing::Values(PathCase{"file.txt", "TXT"},
                                           PathCase{"file.Exp  ", "EXP"},
                                           PathCase{"dir.d/file", "D/FILE"},
                                           PathCase{"file.", ""}, PathCase{"file", ""},
                                           PathCase{"x." + std::string(150, 'a'),
                                                    std::string(99, 'A')}));

TEST(ForceExtension, UpperCasesTheNameAndAddsTheExtensionOnce) {
  EXPECT_EQ(ForceExtension("report", "txt"), "REPORT.TXT");
  EXPECT_EQ(ForceExtension("Report.Txt ", "txt "), "REPORT.TXT");
  // Only the file name is put in upper case. The folder part keeps its letters, since on a
  // case-sensitive file system other letters would mean another folder.
  EXPECT_EQ(ForceExtension("/Data/Sites/sys", "adt"), "/Data/Sites/SYS.ADT");
  // Nothing is appended here, although the last extension is not the one asked for.
  EXPECT_EQ(ForceExtension("a.txt.bak", "TXT"), "A.TXT.BAK");
}

TEST(RootFromBinFolder, CutsBeforeBin) {
  EXPECT_EQ(RootFromBinFolder("/opt/qv/bin/"), "/opt/qv/");
  EXPECT_EQ(RootFromBinFolder("C:\\Quorvane\\Bin\\"), "C:\\Quorvane\\");
  // Without a bin folder in the path, the path comes back unchanged.
  EXPECT_EQ(RootFromBinFolder("/opt/qv/"), "/opt/qv/");
}

struct MaskCase {
  std::string name, mask;
  bool matches;
};
class MatchesMaskTest : public ::testing::TestWithParam<MaskCase> {};
TEST_P(MatchesMaskTest, Matches) {
  EXPECT_EQ(MatchesMask(GetParam().name, GetParam().mask), GetParam().matches)
      << GetParam().name << " ~ " << GetParam().mask;
}
// The masks follow the DOS rules, not those of a Unix shell: "*.*" also takes names without a dot,
// "report.*" takes plain "report", and "*." takes only names without an extension. A "?" stands
// for exactly one character, so "a?c" does not match "ac". The last case, 30 stars against 200
// letters, would keep a matcher that tries every split busy practically for ever.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchesMaskTest,
    ::testing::Values(MaskCase{"SYS.ADT", "sys.adt", true}, MaskCase{"sys.adt", "*.ADT", true},
                      MaskCase{"noext", "*.*", true}, MaskCase{"a.b.c", "*.*", true},
                      MaskCase{"report", "report.*", true},
                      MaskCase{"report.txt", "report.*", true},
                      MaskCase{"reports.txt", "report.*", false},
                      MaskCase{"abc", "a?c", true}, MaskCase{"ac", "a?c", false},
                      MaskCase{"x.log", "*.txt", false}, MaskCase{"noext", "*.", true},
                      MaskCase{"a.txt", "*.", false}, MaskCase{"", "*", true},
                      MaskCase{std::string(200, 'a'), std::string(30, '*') + "b", false}));

TEST(SearchPathFor, FindsOnPathOnly) {
  EXPECT_EQ(SearchPathFor("  "), "");
  EXPECT_EQ(SearchPathFor("no-such-program-qorv-xyz"), "");
  // A POSIX shell can be expected on the search path under this name. The result must be a full
  // path, hence the check for a leading slash.
  std::string sh = SearchPathFor("sh");
  EXPECT_FALSE(sh.empty());
  EXPECT_EQ(sh.front(), '/');
}

TEST(DefaultPrinterName, CutsBeforeOn) {
  HeadlessScope scope;
  EXPECT_EQ(DefaultPrinterName(), "");
  // The port after " on " is cut off; a name without that word, like "Laser" below, is given
  // whole.
  scope.ui().printer = "Printer on LPT1:";
  EXPECT_EQ(DefaultPrinterName(), "Printer");
  scope.ui().printer = "Laser";
  EXPECT_EQ(DefaultPrinterName(), "Laser");
}

// Untrusted names: every helper copes with any bytes (checked under the sanitizers).
TEST(NastyNames, PathHelpersNeverReadOutOfBounds) {
  // The fixed seed gives the same names on every run, so a failure can be repeated.
  std::mt19937 random(11);
  // The length must be given, because the text holds a zero byte. Built from the bare literal, the
  // string would end there and lose the last three characters: the zero and the two bytes above
  // 127.
  const std::string alphabet = std::string("\\/:.*? aZ\x00\xFF\x80", 12);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    // Takes a prefix of the text, from nothing up to all of it, as extension or mask. The + 1
    // allows the full length and keeps the divisor from being zero when the text is empty.
    std::string ext(text.substr(0, random() % (text.size() + 1)));
    (void)AddBackslash(text);
    (void)AddSlash(text);
    (void)RemoveBackslash(text);
    (void)JustFileName(text);
    (void)JustPath(text);
    (void)RemoveExtension(text);
    (void)ExtractExtUpper(text);
    (void)ForceExtension(text, ext);
    (void)RootFromBinFolder(text);
    (void)MatchesMask(text, ext);
    (void)MatchesMask(ext, text);
  }
  // A file name is cut at 255 characters, however long the input.
  EXPECT_EQ(JustFileName(std::string(300, 'n')), std::string(255, 'n'));
}

TEST(NastyNames, FileFunctionsOnOddNamesStayQuiet) {
  TempDir dir;
  // The literal "a\x01" "b" is split because a hex escape takes in all hex digits that follow: in
  // one piece, "b" would become part of the escape. The 5000-character name is longer than a Linux
  // path may be, so system calls on it fail.
  for (const std::string& odd : {std::string(""), std::string("   "), std::string(5000, 'x'),
                                 dir.Path() + "..", dir.Path() + "*", dir.Path() + "\\\\",
                                 dir.Path() + "a\x01" "b"}) {
    (void)FileFound(odd);
    (void)FileSizeOf(odd);
    (void)FileAgeOf(odd);
    (void)FileDateText(odd);
    (void)FileInUse(odd);
    (void)IsReadOnly(odd);
    (void)CopyFileBool(odd, dir.File("t"));
    (void)RenameFileBool(odd, dir.File("t2"));
    (void)EraseFiles(odd + "/*.none");
  }
  // The results above are ignored on purpose: the test asks that no call throws and that a name
  // such as ".." or "*" does not cost the folder itself.
  EXPECT_TRUE(fs::exists(dir.Path()));
}

// ---- File tests, sizes and dates ----

TEST(FileStamp, PackedLayout) {
  // The date fills the upper 16 bits: years since 1980 from bit 9, the month from bit 5, then the
  // day. January 1, 1980 is 0 << 9 | 1 << 5 | 1 = 33, or hex 21, in the upper half, and midnight
  // leaves the lower half zero.
  EXPECT_EQ(PackFileStamp(1980, 1, 1, 0, 0, 0), 0x00210000);
  // The lower half holds the time, with seconds stored in steps of two: 30 seconds become 15. Odd
  // seconds therefore cannot survive a round trip.
  EXPECT_EQ(PackFileStamp(2016, 6, 3, 10, 20, 30),
            static_cast<FileStamp>((((2016 - 1980) << 9 | 6 << 5 | 3) << 16) |
                                   (10 << 11 | 20 << 5 | 15)));
  int y, mo, d, h, mi, s;
  // 2050 is 70 years after 1980, and 70 << 9 = 35840 sets the top bit of the 32-bit layout.
  // Unpacking has to give the right year there too.
  ASSERT_TRUE(UnpackFileStamp(PackFileStamp(2050, 12, 31, 23, 59, 58), y, mo, d, h, mi, s));
  EXPECT_EQ(y, 2050);
  EXPECT_EQ(s, 58);
  // Rejected stamps: the -1 that stands for no file, a day the month does not have, and 0, whose
  // month and day are both zero.
  EXPECT_FALSE(UnpackFileStamp(-1, y, mo, d, h, mi, s));
  EXPECT_FALSE(UnpackFileStamp(PackFileStamp(2016, 2, 30, 0, 0, 0), y, mo, d, h, mi, s));
  EXPECT_FALSE(UnpackFileStamp(0, y, mo, d, h, mi, s));
}

TEST(FileTests, FoundSizeAndCase) {
  TempDir dir;
  dir.Write("Data.TXT", "hello");
  dir.Write(".hidden", "x");
  // A folder whose name fits the masks: it must count neither as a found file nor as one with a
  // size.
  fs::create_directory(dir.File("sub.txt"));
  EXPECT_TRUE(FileFound(dir.File("data.txt")));
  EXPECT_TRUE(FileFound(dir.Path() + "*.txt"));
  EXPECT_TRUE(FileFound(dir.Path() + "D?TA.*"));
  EXPECT_FALSE(FileFound(dir.File(".hidden")));
  EXPECT_FALSE(FileFound(dir.File("sub.txt")));
  EXPECT_FALSE(FileFound(dir.File("missing.txt")));
  EXPECT_FALSE(FileFound(""));
  EXPECT_EQ(FileSizeOf(dir.File("DATA.txt")), 5);
  // A missing file gives -1 and not 0, because 0 is the true size of an empty file.
  EXPECT_EQ(FileSizeOf(dir.File("missing")), -1);
  EXPECT_EQ(FileSizeOf(dir.File("sub.txt")), -1);
}

TEST(FileTests, BackslashesMeanTheNativeSeparator) {
  TempDir dir;
  dir.Write("sub/file.txt", "x");
  // On a POSIX system a backslash is an ordinary character in a name. Without the translation this
  // would ask for a single file called "sub\FILE.TXT" instead of a file in the folder sub.
  std::string windowsStyle = dir.Path() + "sub\\FILE.TXT";
  EXPECT_TRUE(FileFound(windowsStyle));
  EXPECT_EQ(FileSizeOf(windowsStyle), 1);
}

TEST(FileTests, AgeRoundTripsAndGivesDateTexts) {
  TempDir dir;
  std::string file = dir.Write("a.txt", "x");
  // The seconds must be even, since the stamp keeps them in steps of two; with 31 the comparison
  // of texts below would fail.
  FileStamp stamp = PackFileStamp(2016, 6, 3, 10, 20, 30);
  ASSERT_TRUE(SetFileAge(file, stamp));
  EXPECT_EQ(FileAgeOf(file), stamp);
  EXPECT_EQ(FileDateText(file), "06/03/2016");
  EXPECT_EQ(FileDateTimeText(file), "06/03/2016 10:20:30");
  EXPECT_EQ(FileDateText(dir.Path() + "*.TXT"), "06/03/2016");
  EXPECT_EQ(FileAgeOf(dir.File("missing")), -1);
  EXPECT_EQ(FileDateText(dir.File("missing")), "");
  EXPECT_EQ(FileDateTimeText(dir.Path() + "*.none"), "");
  EXPECT_FALSE(SetFileAge(dir.File("missing"), stamp));
  EXPECT_FALSE(SetFileAge(file, -1));
  // Before 1980 the packed layout has no stamp.
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 50));
  EXPECT_EQ(FileAgeOf(file), -1);
  EXPECT_EQ(FileDateText(file), "");
}

TEST(FileTests, SetFileAgeNeedsWriteAccess) {
  if (RunningAsRoot()) GTEST_SKIP() << "root may write any file";
  TempDir dir;
  std::string file = dir.Write("ro.txt", "x");
  // This replaces the whole mode, so even the owner loses the right to write.
  fs::permissions(file, fs::perms::owner_read);
  EXPECT_FALSE(SetFileAge(file, PackFileStamp(2016, 1, 1, 0, 0, 0)));
}

TEST(FileTests, InUseWhileOpen) {
  TempDir dir;
  std::string file = dir.Write("busy.txt", "x");
  EXPECT_FALSE(FileInUse(""));
  EXPECT_FALSE(FileInUse(file));
  EXPECT_FALSE(FileInUse(dir.File("missing")));
  {
    // A stream opened for reading takes no lock, so the file has to be recognized as busy merely
    // from being open, here in the test's own process. The inner block closes the stream before
    // the last check.
    std::ifstream holder(file);
    EXPECT_TRUE(FileInUse(file));
    EXPECT_TRUE(FileInUse(dir.File("BUSY.TXT")));
  }
  EXPECT_FALSE(FileInUse(file));
}

TEST(FileTests, WaitWhileInUse) {
  HeadlessScope scope;
  TempDir dir;
  std::string file = dir.Write("busy.txt", "x");
  // Missing and idle files are answered at once, without waiting, which the pump count of 0
  // confirms.
  EXPECT_FALSE(WaitWhileInUse(dir.File("missing"), 5));
  EXPECT_FALSE(WaitWhileInUse(file, 5));
  EXPECT_EQ(scope.ui().pumps, 0);
  // The holder stays open to the end of the test, so the wait can only run out. True then means
  // that the file is still in use.
  std::ifstream holder(file);
  EXPECT_TRUE(WaitWhileInUse(file, 1));
  EXPECT_GT(scope.ui().pumps, 0);  // the wait let window messages run
}

TEST(FileTests, ReadOnlyAttribute) {
  TempDir dir;
  std::string file = dir.Write("ro.txt", "x");
  EXPECT_FALSE(IsReadOnly(file));
  // No write bit is left for anyone. As this test also runs for root, who could write the file
  // anyway, the answer must come from the mode bits and not from an attempt to write.
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
  EXPECT_TRUE(IsReadOnly(file));
  EXPECT_TRUE(ClearReadOnly(file));
  EXPECT_FALSE(IsReadOnly(file));
  EXPECT_FALSE(IsReadOnly(dir.File("missing")));
  EXPECT_FALSE(ClearReadOnly(dir.File("missing")));
}

TEST(FileTests, IsZipFile) {
  TempDir dir;
  // True does not prove that there is an archive: a missing file and a folder give true as well. A
  // caller who needs the file must check for it separately.
  EXPECT_TRUE(IsZipFile(dir.File("missing.zip")));
  fs::create_directories(dir.File("folder.zip"));
  EXPECT_TRUE(IsZipFile(dir.File("folder.zip")));  // a folder is no file
  EXPECT_TRUE(IsZipFile(dir.Write("a.zip", std::string("PK\x03\x04rest", 8))));
  // All four signature bytes count. An archive without entries begins with PK 5 6 and is not
  // accepted.
  EXPECT_FALSE(IsZipFile(dir.Write("b.zip", "PK\x05\x06")));
  EXPECT_FALSE(IsZipFile(dir.Write("c.zip", "text file")));
  std::string shortFile = dir.Write("d.zip", "PK");
  // Files with fewer than four bytes raise an error instead of giving false, so callers must be
  // ready for an exception on short or empty files.
  EXPECT_EQ(ErrorOf([&] { IsZipFile(shortFile); }), "Read beyond end of file");
  std::string empty = dir.Write("e.zip", "");
  EXPECT_THROW(IsZipFile(empty), EQorvError);
}

TEST(ListFiles, ByNameAndByDate) {
  HeadlessScope scope;
  TempDir dir;
  dir.Write("b.log", "1");
  dir.Write("A.LOG", "2");
  dir.Write("c.txt", "3");
  dir.Write(".h.log", "4");
  fs::create_directory(dir.File("d.log"));
  // The old entry shows that the list is emptied before it is filled, also for a missing folder
  // further down.
  std::vector<std::string> list{"stale"};
  ListFiles(dir.Path(), "*.log", "", false, list);
  EXPECT_EQ(list, (std::vector<std::string>{"A.LOG", "b.log"}));
  ListFiles(dir.Path(), "*.LOG", "name", true, list);
  // The fourth argument adds hidden files, those whose names begin with a dot. Folders stay out
  // either way, although "d.log" fits the mask.
  EXPECT_EQ(list, (std::vector<std::string>{".h.log", "A.LOG", "b.log"}));
  SetFileAge(dir.File("b.log"), PackFileStamp(2016, 6, 3, 10, 20, 30));
  ListFiles(dir.Path(), "b.*", "DATE", false, list);
  ASSERT_EQ(list.size(), 1u);
  // In date order each entry carries the date, the time and a semicolon before the name, year
  // first, so that sorting the texts sorts by date. Callers must cut at the semicolon to get the
  // name.
  EXPECT_EQ(list[0], "2016060310:20:30;b.log");
  ListFiles(dir.File("missing-folder"), "*.*", "NAME", true, list);
  EXPECT_TRUE(list.empty());
}

TEST(ListFiles, PumpsInLongListings) {
  HeadlessScope scope;
  TempDir dir;
  // A pump comes after every 201 files, so 450 files give two; the third would need 603.
  for (int i = 0; i < 450; ++i) dir.Write("f" + std::to_string(i) + ".tmp", "");
  std::vector<std::string> list;
  ListFiles(dir.Path(), "*.tmp", "NAME", false, list);
  EXPECT_EQ(list.size(), 450u);
  EXPECT_EQ(scope.ui().pumps, 2);  // after files 201 and 402
}

// ---- Erasing ----

TEST(Erasing, EraseFilesSingleAndMask) {
  TempDir dir;
  // Nothing to erase counts as success, for a single name as for a mask; only a file that is still
  // there afterwards makes the result false.
  EXPECT_TRUE(EraseFiles(dir.File("missing.txt")));
  EXPECT_TRUE(EraseFiles(dir.Path() + "*.none"));
  dir.Write("one.TXT", "1");
  EXPECT_TRUE(EraseFiles(dir.File("ONE.txt")));
  EXPECT_FALSE(fs::exists(dir.File("one.TXT")));
  dir.Write("a.tmp", "");
  dir.Write("B.TMP", "");
  dir.Write("keep.txt", "");
  // A mask leaves hidden files alone here, whereas EraseFolderFiles takes them too.
  dir.Write(".hidden.tmp", "");
  EXPECT_TRUE(EraseFiles(dir.Path() + "*.tmp"));
  EXPECT_FALSE(fs::exists(dir.File("a.tmp")));
  EXPECT_FALSE(fs::exists(dir.File("B.TMP")));
  EXPECT_TRUE(fs::exists(dir.File("keep.txt")));
  EXPECT_TRUE(fs::exists(dir.File(".hidden.tmp")));
}

TEST(Erasing, EraseFilesReportsFailure) {
  if (RunningAsRoot()) GTEST_SKIP() << "root may erase in a read-only folder";
  TempDir dir;
  dir.Write("locked/a.tmp", "");
  // Erasing a file needs write access to its folder, not to the file itself. Read and execute
  // stay, so the file can still be found and the failure comes from the erasing.
  fs::permissions(dir.File("locked"), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(EraseFiles(dir.File("locked") + "/*.tmp"));
  EXPECT_FALSE(EraseFiles(dir.File("locked/a.tmp")));
  EXPECT_EQ(ErrorOf([&] { EraseFileEx(dir.File("locked/a.tmp")); }),
            "EraseFileEx failed. File=" + dir.File("locked/a.tmp") + " Error=5");
  std::string folder = dir.File("locked") + "/";
  // The message names the folder and the file on which erasing stopped. The two blanks after
  // "failed." belong to the text.
  EXPECT_EQ(ErrorOf([&] { EraseFilesEx(folder, "*.tmp"); }),
            "EraseFilesEx failed.  Path=" + folder + " File=a.tmp Error=5");
  EXPECT_FALSE(EraseFolderFiles(folder, "*.*"));
  // Gives the rights back, without which the folder could not be emptied after the test.
  fs::permissions(dir.File("locked"), fs::perms::owner_all);
}

TEST(Erasing, EraseFileExOfAMissingFileIsNoError) {
  TempDir dir;
  EXPECT_NO_THROW(EraseFileEx(dir.File("missing")));
  fs::create_directory(dir.File("folder"));
  // A folder is no file to erase: EraseFiles gives false and EraseFileEx raises, while a missing
  // name passes both without complaint.
  EXPECT_FALSE(EraseFiles(dir.File("folder")));
  EXPECT_EQ(ErrorOf([&] { EraseFileEx(dir.File("folder")); }),
            "EraseFileEx failed. File=" + dir.File("folder") + " Error=5");
  std::string file = dir.Write("x", "");
  EraseFileEx(file);
  EXPECT_FALSE(fs::exists(file));
}

TEST(Erasing, EraseFolderFilesTakesHiddenAndReadOnlyFiles) {
  TempDir dir;
  dir.Write("a.dat", "");
  dir.Write(".b.dat", "");
  std::string ro = dir.Write("c.dat", "");
  // A read-only file can still be erased on POSIX systems as long as its folder may be written, so
  // the mode of the file must not stop the call.
  fs::permissions(ro, fs::perms::owner_read);
  dir.Write("keep.txt", "");
  EXPECT_TRUE(EraseFolderFiles(dir.Path(), "*.dat"));
  EXPECT_FALSE(fs::exists(dir.File("a.dat")));
  EXPECT_FALSE(fs::exists(dir.File(".b.dat")));
  EXPECT_FALSE(fs::exists(ro));
  EXPECT_TRUE(fs::exists(dir.File("keep.txt")));
  EXPECT_NO_THROW(EraseFilesEx(dir.Path(), "*.*"));
  EXPECT_FALSE(fs::exists(dir.File("keep.txt")));
}

TEST(Erasing, RemoveFolderTree) {
  TempDir dir;
  // A second folder outside the tree, reached through a link inside it. If the removal went
  // through the link, the file kept there would be lost.
  TempDir outside;
  std::string kept = outside.Write("precious.txt", "keep me");
  dir.Write("tree/a.txt", "");
  dir.Write("tree/sub/.hidden", "");
  dir.Write("tree/sub/deeper/b.txt", "");
  fs::create_directory_symlink(outside.Path(), dir.File("tree/link"));
  EXPECT_TRUE(RemoveFolderTree(dir.File("tree") + "/"));
  EXPECT_FALSE(fs::exists(dir.File("tree")));
  EXPECT_TRUE(fs::exists(kept));  // a link is removed, never followed
  // A missing tree and an empty name succeed, as nothing is left to remove. The root folder is
  // refused outright.
  EXPECT_TRUE(RemoveFolderTree(dir.File("never-there")));
  EXPECT_TRUE(RemoveFolderTree(""));
  EXPECT_FALSE(RemoveFolderTree("/"));
}

TEST(Purge, ErasesOnlyFilesOlderThanTheDays) {
  HeadlessScope scope;
  KeepCurrentFolder keep;
  TempDir dir;
  std::string before = fs::current_path().string();
  std::string old1 = dir.Write("old1.log", "");
  std::string old2 = dir.Write("OLD2.LOG", "");
  std::string fresh = dir.Write("fresh.log", "");
  std::string other = dir.Write("old.txt", "");
  std::string edge = dir.Write("edge.log", "");
  MakeOld(old1, 10);
  // Six days is the smallest age that counts as older than 5. The .txt file is older still, and
  // only the mask saves it.
  MakeOld(old2, 6);
  MakeOld(other, 10);
  MakeOld(edge, 5);
  PurgeFiles(dir.Path(), "*.log", 5);
  EXPECT_FALSE(fs::exists(old1));
  EXPECT_FALSE(fs::exists(old2));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(edge));  // exactly 5 days old is not older than 5
  EXPECT_TRUE(fs::exists(other));
  EXPECT_EQ(fs::current_path().string(), before);
}

TEST(Purge, DaysZeroErasesAllAndKeepNewestKeepsOne) {
  HeadlessScope scope;
  KeepCurrentFolder keep;
  TempDir dir;
  std::string a = dir.Write("a.tmp", "");
  std::string b = dir.Write("b.tmp", "");
  std::string c = dir.Write("c.tmp", "");
  MakeOld(a, 3);
  MakeOld(c, 2);
  // Never redated, b.tmp is the newest. Its name comes back in upper case, so whoever uses the
  // result must find the file without regard to letter case.
  EXPECT_EQ(NewestFileName(dir.Path(), "*.tmp"), "B.TMP");
  PurgeFilesKeepNewest(dir.Path(), "*.tmp", 0);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_TRUE(fs::exists(b));
  EXPECT_FALSE(fs::exists(c));
  // An empty mask stands for all files. With 0 days the age no longer matters: b.tmp was written
  // today, so it is not older than 0 days, yet it goes.
  PurgeFiles(dir.Path(), "", 0);
  EXPECT_FALSE(fs::exists(b));
  EXPECT_EQ(NewestFileName(dir.Path(), "*.*"), "");
}

TEST(Purge, MissingFolderDoesNothing) {
  KeepCurrentFolder keep;
  TempDir dir;
  std::string file = dir.Write("x.tmp", "");
  // Makes the folder with the file current before a purge of a missing folder. If the purge
  // carried on in the current folder after failing to enter the given one, "*.*" with 0 days would
  // erase x.tmp.
  fs::current_path(dir.Path());
  PurgeFiles(dir.File("missing"), "*.*", 0);
  EXPECT_TRUE(fs::exists(file));
  // parent_path drops the trailing slash, which current_path does not give.
  EXPECT_EQ(fs::current_path(), fs::path(dir.File("")).parent_path());
}

TEST(Purge, FileNamedLikeAMaskErasesOnlyItself) {
  KeepCurrentFolder keep;
  TempDir dir;
  // A star is a legal character in a POSIX file name.
  std::string star = dir.Write("a*.old", "");
  std::string other = dir.Write("abc.old", "");
  MakeOld(star, 10);
  PurgeFiles(dir.Path(), "a\\*.old", 5);  // mask matches nothing: the backslash is a separator
  PurgeFiles(dir.Path(), "a[*].old", 5);
  EXPECT_TRUE(fs::exists(other));
  // "a?.old" fits "a*.old", where the "?" takes the star, but not "abc.old", which has two
  // characters there. The name found must then be erased literally: used as a mask, "a*.old" would
  // take "abc.old" along.
  PurgeFiles(dir.Path(), "a?.old", 5);
  EXPECT_FALSE(fs::exists(star));
  EXPECT_TRUE(fs::exists(other));
}

// ---- Copying and renaming ----

TEST(Copying, EmptySourceMakesAnEmptyTarget) {
  TempDir dir;
  std::string source = dir.Write("empty.txt", "");
  // The old content shows that copying an empty file really empties the target, instead of
  // counting as nothing to do.
  std::string target = dir.Write("target.txt", "old content");
  EXPECT_TRUE(CopyFileBool(source, target));
  EXPECT_EQ(ReadWholeFile(target), "");
  EXPECT_TRUE(CopyFileBool(source, dir.File("new.txt")));
  EXPECT_TRUE(fs::exists(dir.File("new.txt")));
  EXPECT_EQ(fs::file_size(dir.File("new.txt")), 0u);
}

TEST(Copying, CopyFileBoolCopiesContentAndDate) {
  TempDir dir;
  // The length is given so that the zero byte and what follows it are part of the content.
  std::string source = dir.Write("src.bin", std::string("a\0b\xFF", 4));
  SetFileAge(source, PackFileStamp(2015, 1, 2, 3, 4, 6));
  // Longer than the source, so leftovers would show up at the end if the target were overwritten
  // without being cut first.
  std::string target = dir.Write("dst.bin", "previous longer content");
  EXPECT_TRUE(CopyFileBool(source, target));
  EXPECT_EQ(ReadWholeFile(target), std::string("a\0b\xFF", 4));
  EXPECT_EQ(FileAgeOf(target), FileAgeOf(source));
  EXPECT_FALSE(CopyFileBool(dir.File("missing"), target));
  // A hidden source counts as not found, the same rule as in FileFound. The next case shows that
  // CopyFileBool does not make a missing target folder, which CopyFileEx does.
  EXPECT_FALSE(CopyFileBool(dir.Write(".hidden", "x"), target));
  EXPECT_FALSE(CopyFileBool(source, dir.File("no-folder/dst.bin")));
}

TEST(Copying, CopyOntoItselfKeepsTheFile) {
  TempDir dir;
  std::string file = dir.Write("self.txt", "content");
  // Opening the target for writing empties it, so a copy onto itself has to be refused before
  // that, or the content is gone.
  EXPECT_FALSE(CopyFileBool(file, file));
  EXPECT_EQ(ReadWholeFile(file), "content");
  // The names differ as texts, yet SELF.TXT resolves to the existing self.txt. Comparing the two
  // names alone would not reveal that it is the same file.
  EXPECT_THROW(CopyFileZel(file, dir.File("SELF.TXT")), EQorvError);
  EXPECT_EQ(ReadWholeFile(file), "content");
}

TEST(Copying, CopyFileExMakesTheFolderAndRaises) {
  TempDir dir;
  std::string source = dir.Write("src.txt", "data");
  // A missing source is passed over silently, and the check comes before any folder is made: "x"
  // must not appear.
  EXPECT_NO_THROW(CopyFileEx(dir.File("missing"), dir.File("x/y.txt")));
  EXPECT_FALSE(fs::exists(dir.File("x")));
  CopyFileEx(source, dir.File("new/deeper/copy.txt"));
  EXPECT_EQ(ReadWholeFile(dir.File("new/deeper/copy.txt")), "data");
  CopyFileEx(dir.Write("zero.txt", ""), dir.File("new/zero.txt"));
  EXPECT_EQ(fs::file_size(dir.File("new/zero.txt")), 0u);
  dir.Write("blocker", "a file where a folder should be");
  // Searching backwards from position 0 can only match at the very start, so this tests the
  // beginning of the message and leaves the system's own error text open.
  EXPECT_EQ(ErrorOf([&] { CopyFileEx(source, dir.File("blocker/sub/copy.txt")); })
                .rfind("New directory add failed with error : ", 0),
            0u);
  fs::create_directory(dir.File("adir"));
  EXPECT_EQ(ErrorOf([&] { CopyFileEx(source, dir.File("adir")); }),
            "CopyFileEx failed. Source=" + source + " Target=" + dir.File("adir") + " Error=5");
}

TEST(Copying, CopyFileZelCopiesLargeFilesInBlocks) {
  TempDir dir;
  // Seven times 32768 plus 123 makes 229499 bytes, so a copy in blocks of 32768 ends with a short
  // block. Random bytes make a lost, doubled or swapped block show up in the comparison.
  std::string content(32768 * 7 + 123, '\0');
  std::mt19937 random(7);
  for (char& c : content) c = static_cast<char>(random());
  std::string source = dir.Write("big.bin", content);
  SetFileAge(source, PackFileStamp(2012, 2, 29, 12, 0, 0));
  EXPECT_TRUE(CopyFileZel(source, dir.File("copy.bin")));
  EXPECT_EQ(ReadWholeFile(dir.File("copy.bin")), content);
  EXPECT_EQ(FileAgeOf(dir.File("copy.bin")), FileAgeOf(source));
  EXPECT_TRUE(CopyFileZel(dir.Write("empty", ""), dir.File("empty.copy")));
  // Code 2 means that the file is missing in an existing folder, code 3 that the folder itself is
  // missing. A missing file is no error for writing, as it is created.
  EXPECT_EQ(ErrorOf([&] { CopyFileZel(dir.File("missing"), dir.File("x")); }),
            "Error 2 opening file for read: " + dir.File("missing"));
  EXPECT_EQ(ErrorOf([&] { CopyFileZel(source, dir.File("nofolder/x")); }),
            "Error 3 opening file for write: " + dir.File("nofolder/x"));
}

TEST(Renaming, RenameNeverReplacesAnExistingFile) {
  TempDir dir;
  std::string a = dir.Write("a.txt", "A");
  std::string b = dir.Write("B.TXT", "B");
  // POSIX rename silently replaces an existing target, so the check has to come first, and without
  // regard to letter case: b.txt is already there as B.TXT.
  EXPECT_FALSE(RenameFileBool(a, dir.File("b.txt")));
  EXPECT_EQ(ReadWholeFile(a), "A");
  EXPECT_EQ(ReadWholeFile(b), "B");
  EXPECT_EQ(ErrorOf([&] { RenameFileEx(a, b); }), "Unable to rename " + a + " to " + b);
  EXPECT_TRUE(RenameFileBool(a, dir.File("c.txt")));
  EXPECT_EQ(ReadWholeFile(dir.File("c.txt")), "A");
  // The source is found as c.txt, and so is the file that seems to stand in the way of the target.
  // As both are the same file, the rename must go ahead.
  EXPECT_TRUE(RenameFileBool(dir.File("C.TXT"), dir.File("C.TXT")));
  EXPECT_TRUE(fs::exists(dir.File("C.TXT")));  // a change of letter case only
  EXPECT_FALSE(RenameFileBool(dir.File("missing"), dir.File("other")));
}

TEST(Renaming, RenameFilesKeepsTheExtensionsUpperCased) {
  TempDir dir;
  dir.Write("old.txt", "1");
  dir.Write("OLD.dat", "2");
  dir.Write("older.txt", "3");
  // The whole name before the extension is compared, without regard to letter case, so "OLD.dat"
  // is renamed and "older.txt" is not. The new name is used as given; only the extension is put in
  // upper case.
  RenameFiles(dir.Path(), "old", "new");
  EXPECT_EQ(ReadWholeFile(dir.File("new.TXT")), "1");
  EXPECT_EQ(ReadWholeFile(dir.File("new.DAT")), "2");
  EXPECT_TRUE(fs::exists(dir.File("older.txt")));
  // The call above left no file with the old name, and finding none is an error here, unlike in
  // the erase functions.
  EXPECT_EQ(ErrorOf([&] { RenameFiles(dir.Path(), "old", "x"); }),
            "RenameFiles: No files that have Name of old");
}

// ---- Folders ----

TEST(Folders, ForceFolder) {
  TempDir dir;
  // An empty name means that there is no folder to make, which counts as success.
  EXPECT_TRUE(ForceFolder(""));
  EXPECT_TRUE(ForceFolder(dir.Path()));
  EXPECT_TRUE(ForceFolder(dir.File("a/b/c") + "/"));
  EXPECT_TRUE(fs::is_directory(dir.File("a/b/c")));
  EXPECT_TRUE(ForceFolder(dir.Path() + "w\\x\\"));
  EXPECT_TRUE(fs::is_directory(dir.File("w/x")));
  std::string file = dir.Write("plain", "");
  // A plain file stands where a parent folder would be needed, so the folder cannot be made,
  // whatever the rights of the user.
  EXPECT_FALSE(ForceFolder(file + "/sub"));
  EXPECT_EQ(ErrorOf([&] { ForceFolderEx(file + "/sub"); }),
            "Unable to create directory: " + file + "/sub");
  EXPECT_NO_THROW(ForceFolderEx(dir.File("d/e")));
  EXPECT_TRUE(fs::is_directory(dir.File("d/e")));
}

TEST(Folders, ChangeFolderCreatesAMissingFolder) {
  KeepCurrentFolder keep;
  TempDir dir;
  // All missing levels are made before the change. Only when that is impossible, as with the plain
  // file below, is the result false.
  EXPECT_TRUE(ChangeFolder(dir.File("made/here") + "/"));
  EXPECT_EQ(fs::current_path(), fs::path(dir.File("made/here")));
  std::string file = dir.Write("plain", "");
  EXPECT_FALSE(ChangeFolder(file));
}

// ---- Text and record files ----

TEST(TextFiles, OpenErrorsCarryTheCodeAndName) {
  TempDir dir;
  TextFile file;
  std::string missing = dir.File("missing.txt");
  EXPECT_EQ(ErrorOf([&] { ResetTextEx(file, missing); }),
            "Error 2 opening file for read: " + missing);
  std::string noFolder = dir.File("nofolder/x.txt");
  EXPECT_EQ(ErrorOf([&] { ResetTextEx(file, noFolder); }),
            "Error 3 opening file for read: " + noFolder);
  EXPECT_EQ(ErrorOf([&] { RewriteTextEx(file, noFolder); }),
            "Error 3 opening file for write: " + noFolder);
  EXPECT_EQ(ErrorOf([&] { AppendTextEx(file, noFolder); }),
            "Error 3 opening file for append: " + noFolder);
  RecordFile records;
  // The last argument is the record size. Record files raise the same texts as text files, so
  // callers can treat both alike.
  EXPECT_EQ(ErrorOf([&] { ResetFileEx(records, missing, 1); }),
            "Error 2 opening file for read: " + missing);
  EXPECT_EQ(ErrorOf([&] { RewriteFileEx(records, noFolder, 1); }),
            "Error 3 opening file for write: " + noFolder);
}

TEST(TextFiles, WriteAppendAndReadEveryLineEnd) {
  TempDir dir;
  std::string name = dir.File("t.txt");
  {
    TextFile file;
    RewriteTextEx(file, name);
    file.WriteLine("first");
    file.Close();
    AppendTextEx(file, name);
    // Write adds no line end. The empty WriteLine after it only finishes this line, so the file
    // gets "second" once and no blank line.
    file.Write("second");
    // The block ends without a Close, so the file object has to write out its text and close when
    // it is destroyed, before the content is read below.
    file.WriteLine("");
  }
  EXPECT_EQ(ReadWholeFile(name), "first\nsecond\n");
  AppendLineToFile(dir.File("new.log"), "made", false);
  EXPECT_EQ(ReadWholeFile(dir.File("new.log")), "made\n");

  // Three kinds of line end in one file: CR LF counts once, a lone CR ends a line too, and the
  // double LF gives an empty line. The last line has no end and is still delivered.
  std::string mixed = dir.Write("mixed.txt", "a\r\nb\rc\n\nd");
  TextFile file;
  ResetTextEx(file, mixed);
  std::vector<std::string> lines;
  std::string line;
  while (file.ReadLine(line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "", "d"}));
  EXPECT_TRUE(file.Eof());
}

TEST(RecordFiles, ReadWholeRecords) {
  TempDir dir;
  std::string name = dir.Write("r.bin", "abcdefg");
  RecordFile file;
  ResetFileEx(file, name, 3);
  // Seven bytes in records of 3 make two whole records; the seventh byte is not counted.
  EXPECT_EQ(file.FileSize(), 2);
  char buffer[16];
  int error = 0;
  // Five records would be 15 bytes, which the buffer can hold. The result counts records, not
  // bytes: 2, for the 6 bytes compared below.
  EXPECT_EQ(file.BlockRead(buffer, 5, error), 2);
  EXPECT_EQ(std::string(buffer, 6), "abcdef");
  EXPECT_FALSE(file.Eof());  // the odd byte is still there
}

TEST(OpenTextFile, CreatesAMissingFile) {
  HeadlessScope scope;
  TempDir dir;
  TextFile file;
  bool created = false;
  OpenTextFile(dir.Path(), "new.txt", file, created, false);
  EXPECT_TRUE(created);
  file.WriteLine("one");
  file.Close();
  // An existing file is opened for appending, so "two" lands after "one", and created becomes
  // false.
  OpenTextFile(dir.Path(), "new.txt", file, created, false);
  EXPECT_FALSE(created);
  file.WriteLine("two");
  file.Close();
  EXPECT_EQ(ReadWholeFile(dir.File("new.txt")), "one\ntwo\n");
  // With the last argument true the file is started anew even though it exists, and created says
  // true again.
  OpenTextFile(dir.Path(), "new.txt", file, created, true);
  EXPECT_TRUE(created);
  file.WriteLine("three");
  file.Close();
  EXPECT_EQ(ReadWholeFile(dir.File("new.txt")), "three\n");
}

TEST(OpenTextFile, MakesTheFolderOrSaysItCannot) {
  HeadlessScope scope;
  TempDir dir;
  TextFile file;
  bool created = false;
  OpenTextFile(dir.File("sub/deeper"), "x.txt", file, created, false);
  EXPECT_TRUE(created);
  // The file object is used again for the failing calls below, so it is closed first.
  file.Close();
  EXPECT_TRUE(fs::exists(dir.File("sub/deeper/x.txt")));
  std::string blocker = dir.Write("blocker", "");
  EXPECT_EQ(ErrorOf([&] { OpenTextFile(blocker + "/sub", "x.txt", file, created, false); }),
            "OpenTextFile: Could not create directory- " + blocker + "/sub/");
  // A folder with the name of the file can never be opened as one, so every attempt fails and the
  // last error is certain to come.
  fs::create_directory(dir.File("adir"));
  EXPECT_EQ(ErrorOf([&] { OpenTextFile(dir.Path(), "adir", file, created, false); }),
            "OpenTextFile: Unable to open " + dir.Path() + "adir after 5 attempts");
}

TEST(AppendLineToFile, StampsWithDateAndTime) {
  TempDir dir;
  std::string name = dir.File("trace.log");
  // A fixed wall clock; the expected text is that moment in the machine's own zone.
  std::tm parts {};
  // In std::tm years count from 1900 and months from 0, so month 5 is June.
  parts.tm_year = 2016 - 1900;
  parts.tm_mon = 5;
  parts.tm_mday = 3;
  parts.tm_hour = 10;
  parts.tm_min = 20;
  parts.tm_sec = 30;
  parts.tm_isdst = -1;
  auto moment = std::chrono::system_clock::from_time_t(std::mktime(&parts));
  SetWallClock([moment] { return moment; });
  AppendLineToFile(name, "first line", true);
  // Gives the real clock back right after the one stamped line. The clock is shared by the whole
  // program, so later tests would otherwise see the fixed moment.
  SetWallClock(nullptr);
  AppendLineToFile(name, "second", false);
  EXPECT_EQ(ReadWholeFile(name), "06/03/2016 10:20:30 first line\nsecond\n");
}

TEST(AppendLineToFile, DropsTheLineWhileTheFileStaysInUse) {
  HeadlessScope scope;
  TempDir dir;
  std::string name = dir.Write("busy.log", "kept\n");
  // Held open for the whole test, so each new try finds the file busy. The line is then dropped
  // without an error: callers are not told that it was lost.
  std::ifstream holder(name);
  AppendLineToFile(name, "dropped", false);
  EXPECT_EQ(ReadWholeFile(name), "kept\n");
  EXPECT_GE(scope.ui().pumps, 10 * 4);  // ten one-second pauses of four steps each
}

// ---- Timing ----

TEST(Timing, PausePumpsAfterEveryStep) {
  HeadlessScope scope;
  Pause(0);
  Pause(-3);
  EXPECT_EQ(scope.ui().pumps, 0);
  // A steady clock is not moved when the system time is set, so the measured span stays true.
  auto start = std::chrono::steady_clock::now();
  Pause(9);  // 500 ms: two steps of 250 ms
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(scope.ui().pumps, 2);
  // Only a lower bound is checked, since a busy machine may sleep longer than asked but the pause
  // must not end early.
  EXPECT_GE(elapsed, std::chrono::milliseconds(490));
}

TEST(Timing, WaitTicksPumpsWhileWaiting) {
  HeadlessScope scope;
  WaitTicks(0);
  EXPECT_EQ(scope.ui().pumps, 0);
  auto start = std::chrono::steady_clock::now();
  WaitTicks(2);
  auto elapsed = std::chrono::steady_clock::now() - start;
  // Two ticks of 55 ms each make 110 ms. The pump count is only checked to be above zero, as it
  // depends on how often the wait wakes up.
  EXPECT_GE(elapsed, std::chrono::milliseconds(110));
  EXPECT_GT(scope.ui().pumps, 0);
}


// Values that become folder or file names may not lead out of the folder they are put in.
TEST(PlainNames, OnlyPlainNamesPass) {
  // Dots are allowed inside and at the front: only "." and ".." themselves are refused, so "..a"
  // passes. 255 characters is the longest name accepted; the list below ends with one of 256.
  const std::string good[] = {"JDOE", "j.doe", "S1", "a b", "x-1_2", "..a", std::string(255, 'n')};
  for (const std::string& name : good) EXPECT_TRUE(IsPlainName(name)) << name;
  // Besides separators, drive colons and wildcards, control characters and blanks at either end
  // are refused. The entry with the zero byte needs its length, or it would shrink to the good
  // name "a".
  const std::string bad[] = {"", ".", "..", "../x", "a/b", "a\\b", "C:x", "a*", "a?", "a\"",
                             "a<", "a>", "a|", "a\nb", "a\x1b", std::string("a\0b", 3), " a", "a ",
                             std::string(256, 'n')};
  for (const std::string& name : bad) EXPECT_FALSE(IsPlainName(name)) << name;
  try {
    // The message quotes the value with its control character written out as \x1B, so the raw
    // character does not get into the text of the error.
    CheckPlainName("login ID", "../../x\x1b");
    FAIL() << "no error";
  } catch (const EQorvError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("The login ID \"../../x\\x1B\" cannot be used: ", 0), 0u) << e.what();
  }
}

// A folder that exists in other letter cases is used, never made again beside it.
TEST(ResolveFolderCase, FindsExistingFoldersWithoutRegardToCase) {
  TempDir dir;
  fs::create_directories(dir.Path() + "system/Users");
  // Each level is matched in turn: SYSTEM is found as system and users as Users. JDOE does not
  // exist yet and is kept as written, ready to be created under the existing folders.
  EXPECT_EQ(ResolveFolderCase(dir.Path() + "SYSTEM/users/JDOE/"), dir.Path() + "system/Users/JDOE/");
  // A path without a trailing separator comes back without one.
  EXPECT_EQ(ResolveFolderCase(dir.Path() + "system/Users"), dir.Path() + "system/Users");
  EXPECT_EQ(ResolveFolderCase(dir.Path() + "OTHER/x/"), dir.Path() + "OTHER/x/");
  fs::create_directories(dir.Path() + "SYSTEM");  // both exist: the exact one wins
  EXPECT_EQ(ResolveFolderCase(dir.Path() + "SYSTEM/a"), dir.Path() + "SYSTEM/a");
}

}  // namespace
