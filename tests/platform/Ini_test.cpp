// INI files behave as Windows profile files do.
#include "platform/Ini.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(Ini, MissingFileGivesDefaults) {
  TempDir dir;
  const TIniFile ini(dir.File("absent.ini"));
  EXPECT_EQ(ini.ReadString("quorvane", "RootPath", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadInteger("quorvane", "Count", 7), 7);
  EXPECT_TRUE(ini.ReadBool("quorvane", "AllowHTTPCompression", true));
  EXPECT_FALSE(ini.SectionExists("quorvane"));
}

// Blanks around keys and values go, and one pair of enclosing quotes is removed from a value.
TEST(Ini, SectionsAndKeysMatchWithoutRegardToCaseAndValuesAreTrimmed) {
  TempDir dir;
  const TIniFile ini(dir.Write("ads.ini", "[Quorvane]\r\n  RootPath =  C:\\data\\  \r\n"
                                         "Quoted=\"a b\"\r\n"));
  EXPECT_EQ(ini.ReadString("QUORVANE", "rootpath", ""), "C:\\data\\");
  EXPECT_EQ(ini.ReadString("quorvane", "Quoted", ""), "a b");
}

TEST(Ini, TheFileNameMatchesWithoutRegardToCase) {
  TempDir dir;
  const std::string file = dir.Write("VERSION.INI", "[quorvane]\nVersion=7.1\n");
  TIniFile ini(dir.File("version.ini"));
  EXPECT_EQ(ini.ReadString("quorvane", "Version", ""), "7.1");
  // The write must go to the existing VERSION.INI. On a case-sensitive file system, using the name
  // as given would create a second file beside it.
  ini.WriteString("quorvane", "Build", "3");
  EXPECT_EQ(ReadWholeFile(file), "[quorvane]\nVersion=7.1\nBuild=3\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("version.ini")));
}

TEST(Ini, UnreadableLinesAreIgnored) {
  TempDir dir;
  const TIniFile ini(dir.Write("odd.ini", std::string("garbage line\n[sec\n[settings]\n\x01\xff=\n"
                                                      "no equals\n;Key=comment\nKey=value\n"
                                                      "[settings]\nKey=second\n", 79)));
  // "[sec" lacks its closing bracket and opens no section, and the line starting with a semicolon
  // is a comment, so neither disturbs the value of Key.
  EXPECT_EQ(ini.ReadString("settings", "Key", ""), "value");
  // A key made of unprintable bytes still counts, because its line has an equals sign. Names come
  // back in file order.
  EXPECT_EQ(ini.ReadSection("settings"), (std::vector<std::string>{"\x01\xff", "Key"}));
}

struct IntegerCase {
  const char* text;
  int expected;
};
class IniInteger : public testing::TestWithParam<IntegerCase> {};

TEST_P(IniInteger, ReadsWholeNumbersAndFallsBackOtherwise) {
  TempDir dir;
  const TIniFile ini(dir.Write("n.ini", std::string("[s]\nk=") + GetParam().text + "\n"));
  // -99 is the default and no case holds it as a number, so getting it back always means the text
  // was refused. The whole text must be a number: "12abc" is not read as 12, and a value too large
  // for an int is not cut down. Hex is accepted as $1F, which is 31, or 0x10, which is 16.
  EXPECT_EQ(ini.ReadInteger("s", "k", -99), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniInteger,
                         testing::Values(IntegerCase{"42", 42}, IntegerCase{"-3", -3},
                                         IntegerCase{"$1F", 31}, IntegerCase{"0x10", 16},
                                         IntegerCase{"", -99}, IntegerCase{"12abc", -99},
                                         IntegerCase{"true", -99},
                                         IntegerCase{"99999999999999", -99}));

TEST(Ini, BooleansAreWholeNumbers) {
  TempDir dir;
  const TIniFile ini(dir.Write("b.ini", "[s]\none=1\nzero=0\nword=yes\n"));
  EXPECT_TRUE(ini.ReadBool("s", "one", false));
  EXPECT_FALSE(ini.ReadBool("s", "zero", true));
  // "yes" is not a number, so the default comes back. Asking with both defaults proves that the
  // word itself is never interpreted.
  EXPECT_TRUE(ini.ReadBool("s", "word", true));
  EXPECT_FALSE(ini.ReadBool("s", "word", false));
}

TEST(Ini, WritingOneKeyKeepsEveryOtherLine) {
  TempDir dir;
  const std::string file = dir.Write("keep.ini",
                                     "; the site's settings\r\n[settings]\r\nHostURL=old\r\n"
                                     "Other = kept  \r\n\r\n[next]\r\nX=1\r\n");
  TIniFile ini(file);
  // The key line is rewritten in the caller's spelling, while the section header keeps the file's.
  // A new key goes after the section's last filled line, ahead of the blank line that parts it
  // from the next section.
  ini.WriteString("SETTINGS", "hosturl", "https://host/");
  ini.WriteString("settings", "LastUserCode", "ABC");
  EXPECT_EQ(ReadWholeFile(file),
            "; the site's settings\r\n[settings]\r\nhosturl=https://host/\r\nOther = kept  \r\n"
            "LastUserCode=ABC\r\n\r\n[next]\r\nX=1\r\n");
}

// A file made from nothing gets Windows line endings, and a new section is added at the end. True
// is stored as 1.
TEST(Ini, WritingCreatesFileAndSection) {
  TempDir dir;
  TIniFile ini(dir.File("new.ini"));
  ini.WriteBool("settings", "ComponentsRegistered", true);
  ini.WriteInteger("other", "Count", 3);
  EXPECT_EQ(ReadWholeFile(dir.File("new.ini")),
            "[settings]\r\nComponentsRegistered=1\r\n[other]\r\nCount=3\r\n");
  EXPECT_TRUE(ini.ReadBool("settings", "ComponentsRegistered", false));
}

// An existing file decides the line ending, so the added line ends in a bare line feed like its
// neighbours.
TEST(Ini, LineFeedFilesStayLineFeedFiles) {
  TempDir dir;
  const std::string file = dir.Write("lf.ini", "[s]\na=1\n");
  TIniFile(file).WriteString("s", "b", "2");
  EXPECT_EQ(ReadWholeFile(file), "[s]\na=1\nb=2\n");
}

TEST(Ini, DeleteKeyRemovesOnlyThatLine) {
  TempDir dir;
  const std::string file = dir.Write("d.ini", "[s]\na=1\nb=2\n");
  TIniFile ini(file);
  ini.DeleteKey("S", "A");
  EXPECT_EQ(ReadWholeFile(file), "[s]\nb=2\n");
  EXPECT_FALSE(ini.ValueExists("s", "a"));
}

TEST(Ini, UnwritableFileRaises) {
  // Nobody can create folders under /proc, root included, so the write fails for every user.
  TIniFile ini("/proc/definitely/not/here.ini");
  EXPECT_THROW(ini.WriteString("s", "k", "v"), std::runtime_error);
}

// A value with a line break would add a section or key of its own making.
TEST(Ini, ControlCharactersAreRefusedBeforeTheFileIsTouched) {
  TempDir dir;
  const std::string file = dir.Write("local.ini", "[settings]\nHostURL=https://h/\n");
  TIniFile ini(file);
  // The explicit length keeps the zero byte and what follows it; the bare literal would end after
  // the first letter.
  const std::string values[] = {"https://x/\n[evil]\nkey=1", "a\rb", "a\tb", std::string("a\0b", 3),
                                "a\x1b[31mb", "a\x7f"};
  for (const std::string& value : values) {
    EXPECT_THROW(ini.WriteString("settings", "HostURL", value), std::runtime_error) << value;
    // Compared after each refusal, so a write that failed halfway would show up at once.
    EXPECT_EQ(ReadWholeFile(file), "[settings]\nHostURL=https://h/\n");
  }
  // Section and key names are checked like values, since a line break in them could start a
  // section just as well.
  EXPECT_THROW(ini.WriteString("settings", "Key\n[evil]", "v"), std::runtime_error);
  EXPECT_THROW(ini.WriteString("evil]\n[x", "k", "v"), std::runtime_error);
  // An ordinary blank is still accepted, and the same object can write after its refusals.
  ini.WriteString("settings", "HostURL", "https://h/a b/");
  EXPECT_EQ(ini.ReadString("settings", "HostURL", ""), "https://h/a b/");
}

}  // namespace
