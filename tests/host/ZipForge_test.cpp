// The zip archive wrapper on real archives: round trips with sub-folders, read-only targets,
// password-protected entries, cancel, and hostile archives that must never write outside the
// base folder or leave a half-written file.
#include "host/ZipForge.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <zlib.h>

#include "platform/UserInterface.h"
#include "tests/host/HostTestSupport.h"

namespace fs = std::filesystem;

namespace {

// A stored (uncompressed) zip written byte by byte, so that every field can lie.
struct RawEntry {
  // The tests fill these members by position, so their order is part of how the struct is used:
  // inserting or moving one silently shifts the values in the lists below.
  std::string name;
  std::string data;
  // The largest 64-bit value marks the size as not given, which leaves 0 free to be claimed as a
  // real size.
  std::uint64_t claimedSize = UINT64_MAX;  // default: the data's size
  // RawZip computes this itself and overwrites what the caller passes; the zeros in the test data
  // only fill the position.
  std::uint32_t crc = 0;
  bool wrongCrc = false;
  // Sets only the encryption flag in the headers. The data is written as it stands.
  bool encrypted = false;
  // Octal file type and permissions: 0100644 is a regular file, and the Link case passes 0120777
  // for a symbolic link.
  std::uint32_t unixMode = 0100644;
};

// Zip fields are little-endian, so the low byte goes first. Put32 and Put64 build on this, for
// example 0x04034b50 becomes the bytes 50 4B 03 04.
void Put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void Put64(std::string& out, std::uint64_t v) {
  Put32(out, static_cast<std::uint32_t>(v));
  Put32(out, static_cast<std::uint32_t>(v >> 32));
}

// Builds the archive in two buffers: out receives a local header and the data of each entry, while
// central collects the matching directory records, which are appended once the entries are done. A
// field that appears in both places is written twice, so a change to one header usually belongs in
// the other as well.
std::string RawZip(std::vector<RawEntry> entries) {
  std::string out, central;
  for (RawEntry& e : entries) {
    const std::uint64_t size = e.claimedSize == UINT64_MAX ? e.data.size() : e.claimedSize;
    e.crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    if (e.wrongCrc) e.crc ^= 0x5A5A5A5Au;
    // A size above 4294967295 does not fit the 32-bit field. The field then holds 0xFFFFFFFF and
    // the real value moves to the zip64 extra field, as with the claimed 100 GiB.
    const bool zip64 = size > 0xFFFFFFFFull;
    std::string extra;
    if (zip64) {
      // Field ID 1 and a length of 16 bytes, followed by the uncompressed and then the compressed
      // size. This order is the reverse of the one in the headers.
      Put16(extra, 1);
      Put16(extra, 16);
      Put64(extra, size);
      Put64(extra, e.data.size());
    }
    // Must be taken before the local header is written, as the directory record points to the
    // header's first byte.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    Put32(out, 0x04034b50);
    Put16(out, zip64 ? 45 : 20);
    Put16(out, e.encrypted ? 1 : 0);
    Put16(out, 0);  // stored
    Put16(out, 0);
    Put16(out, 0x21);
    Put32(out, e.crc);
    // The compressed size is the true number of bytes stored, so a reader still finds the next
    // header. Only the uncompressed size on the next line carries the claim.
    Put32(out, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(e.data.size()));
    Put32(out, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size));
    Put16(out, static_cast<unsigned>(e.name.size()));
    Put16(out, static_cast<unsigned>(extra.size()));
    out += e.name + extra + e.data;

    Put32(central, 0x02014b50);
    // The high byte 3 names Unix as the creating system, which is what gives the mode in the upper
    // half of the external attributes its meaning. Without it a link entry would not be
    // recognisable as one.
    Put16(central, (3u << 8) | 45);
    Put16(central, zip64 ? 45 : 20);
    Put16(central, e.encrypted ? 1 : 0);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0x21);
    Put32(central, e.crc);
    Put32(central, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(e.data.size()));
    Put32(central, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size));
    Put16(central, static_cast<unsigned>(e.name.size()));
    Put16(central, static_cast<unsigned>(extra.size()));
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, e.unixMode << 16);
    Put32(central, offset);
    central += e.name + extra;
  }
  // Taken before the directory is appended, since the end record needs the position where it
  // starts.
  const std::uint32_t centralOffset = static_cast<std::uint32_t>(out.size());
  out += central;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  // The end record counts entries in 16 bits, which is why the archive with a hundred thousand
  // entries is made with libzip instead.
  Put16(out, static_cast<unsigned>(entries.size()));
  Put16(out, static_cast<unsigned>(entries.size()));
  Put32(out, static_cast<std::uint32_t>(central.size()));
  Put32(out, centralOffset);
  Put16(out, 0);
  return out;
}

// Catches EZipError alone, so an exception of another type escapes and fails the test. The fixed
// text for success lets a test compare the outcome as one string.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EZipError& e) {
    return e.what();
  }
  return "(no error)";
}

// Every file below the folder (relative names), the temporary names of extraction included.
std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error-code forms keep a missing folder from throwing; the loop then ends at once and the
  // list is empty. Sorting afterwards is needed because directory order is unspecified.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (!it->is_directory()) names.push_back(fs::path(it->path()).lexically_relative(folder).generic_string());
  std::sort(names.begin(), names.end());
  return names;
}

class ZipForgeTest : public ::testing::Test {
protected:
  // The headless interface stands in for the length of one test, and TearDown puts the previous
  // one back. The base folder is only named here, not created, so extraction has to cope with its
  // absence.
  void SetUp() override {
    previousUI_ = InstallUserInterface(std::make_unique<HeadlessUserInterface>());
    base_ = dir_.Path() + "base/";
  }
  void TearDown() override { InstallUserInterface(std::move(previousUI_)); }

  std::string Extract(const std::string& archive) {
    return ErrorOf([&] {
      TfrmZipForge zip;
      zip.OpenZip(archive, base_);
      zip.ExtractZip();
    });
  }

  TempDir dir_;
  std::string base_;
  std::unique_ptr<UserInterface> previousUI_;
};

TEST_F(ZipForgeTest, AddedSubFoldersComeBackBelowTheBaseFolder) {
  const std::string source = dir_.Path() + "source/";
  WriteWholeFile(source + "top.ini", "top");
  WriteWholeFile(source + "sub/inner.txt", std::string(100000, 'i'));
  WriteWholeFile(source + "sub/deeper/leaf.bin", "leaf");
  {
    // The block ends the wrapper's life before libzip opens the same archive below.
    TfrmZipForge zip;
    zip.OpenZip(dir_.Path() + "UserFiles.zip", source);
    zip.AddFileMask("*.*");
    zip.AddToZip();
  }
  // The names are stored relative to the base folder.
  int error = 0;
  zip_t* z = zip_open((dir_.Path() + "UserFiles.zip").c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(z, nullptr);
  std::vector<std::string> names;
  // The name belongs to the open archive, so it is copied into a string before zip_discard closes
  // the archive without writing.
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) names.push_back(zip_get_name(z, i, 0));
  zip_discard(z);
  std::sort(names.begin(), names.end());
  // Only files are stored, without entries for the folders themselves, and the separators are
  // forward slashes.
  EXPECT_EQ(names, (std::vector<std::string>{"sub/deeper/leaf.bin", "sub/inner.txt", "top.ini"}));

  EXPECT_EQ(Extract(dir_.Path() + "UserFiles.zip"), "(no error)");
  EXPECT_EQ(FilesBelow(base_), (std::vector<std::string>{"sub/deeper/leaf.bin", "sub/inner.txt", "top.ini"}));
  EXPECT_EQ(ReadWholeFile(base_ + "sub/inner.txt"), std::string(100000, 'i'));
}

TEST_F(ZipForgeTest, ExtractionReplacesReadOnlyFiles) {
  WriteWholeFile(dir_.Path() + "a.zip", RawZip({{"flag.txt", "new"}}));
  WriteWholeFile(base_ + "flag.txt", "old");
  ::chmod((base_ + "flag.txt").c_str(), 0444);
  EXPECT_EQ(Extract(dir_.Path() + "a.zip"), "(no error)");
  EXPECT_EQ(ReadWholeFile(base_ + "flag.txt"), "new");
}

TEST_F(ZipForgeTest, AMissingArchiveExtractsNothing) {
  EXPECT_EQ(Extract(dir_.Path() + "none.zip"), "(no error)");
  EXPECT_TRUE(FilesBelow(base_).empty());
}

// The protected entry stands between two plain ones. Finding z.txt extracted shows that the
// failure is held back until the remaining entries are done, and secret.txt itself must not
// appear.
TEST_F(ZipForgeTest, APasswordEntryFailsAfterTheOtherEntries) {
  WriteWholeFile(dir_.Path() + "p.zip", RawZip({{"a.txt", "a"},
                                                {"secret.txt", "xxxxxxxxxxxxxxxxxx", UINT64_MAX, 0, false, true},
                                                {"z.txt", "z"}}));
  EXPECT_EQ(Extract(dir_.Path() + "p.zip"), "Archive error: Invalid password");
  EXPECT_EQ(FilesBelow(base_), (std::vector<std::string>{"a.txt", "z.txt"}));
}

TEST_F(ZipForgeTest, CancelLeavesNoHalfWrittenFile) {
  class Canceller : public TZipProgressView {
  public:
    explicit Canceller(TfrmZipForge& f) : form(f) {}
    void Show() override {}
    void Hide() override {}
    // Cancels from inside the progress callback, so the request arrives while the extraction is
    // running.
    void SetFileGauge(int) override { form.CancelRequest(); }
    void SetOverallGauge(int) override {}
    void SetFileName(const std::string&) override {}
    TfrmZipForge& form;
  };
  auto previous = SetZipProgressViewFactory(
      [](TfrmZipForge& f) { return std::make_unique<Canceller>(f); });
  WriteWholeFile(dir_.Path() + "c.zip",
                 RawZip({{"big.bin", std::string(3 << 20, 'b')}, {"after.txt", "after"}}));
  const std::string error = ErrorOf([&] {
    TfrmZipForge zip;
    zip.OpenZip(dir_.Path() + "c.zip", base_, {}, {}, true);
    zip.ExtractZip();
  });
  // The factory is global, so it is put back before the checks. ErrorOf has already turned the
  // archive error into text, so the cancel does not skip this line.
  SetZipProgressViewFactory(previous);
  EXPECT_EQ(error, "Cancelled by user.");
  EXPECT_TRUE(FilesBelow(base_).empty());
}

struct Hostile {
  const char* name;
  // Called in the test body rather than when the cases are registered, because the temporary
  // folder exists only once the fixture does.
  std::function<std::string(const std::string& folder)> make;  // writes the archive, returns it
  const char* errorPart;
};

class HostileArchives : public ZipForgeTest, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostileArchives, EndInAnArchiveErrorAndWriteNothingOutside) {
  const std::string archive = GetParam().make(dir_.Path());
  WriteWholeFile(base_ + "keep.txt", "keep");
  const std::string error = Extract(archive);
  // Searching backwards from position 0 can match only at the start, so this tests for the prefix.
  EXPECT_EQ(error.rfind("Archive error: ", 0), 0u) << error;
  EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
  // Nothing beside the base folder, and no half file inside it.
  std::vector<std::string> outside;
  // Looks at the direct children of the temporary folder, where both relative escapes would land:
  // from base, sub and two steps up lead to evil.txt beside it. The archive is skipped by its
  // extension.
  for (const auto& e : fs::directory_iterator(dir_.Path()))
    if (e.path().filename() != "base" && e.path().extension() != ".zip")
      outside.push_back(e.path().filename().string());
  // The streamed part is evaluated only when the expectation fails, so front is not called on an
  // empty list.
  EXPECT_TRUE(outside.empty()) << outside.front();
  // Extraction's temporary names contain .qzx, so a leftover of that kind is a file that was never
  // finished.
  for (const std::string& name : FilesBelow(base_))
    EXPECT_EQ(name.find(".qzx"), std::string::npos) << name;
  EXPECT_FALSE(FileExists("/tmp/qorv-evil-absolute.txt"));
}

std::string WriteArchive(const std::string& folder, const std::string& bytes) {
  WriteWholeFile(folder + "hostile.zip", bytes);
  return folder + "hostile.zip";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileArchives,
    ::testing::Values(
        Hostile{"ZipSlip",
                [](const std::string& f) { return WriteArchive(f, RawZip({{"ok.txt", "ok"}, {"../evil.txt", "evil"}})); },
                "outside the base folder"},
        Hostile{"ZipSlipBackslash",
                [](const std::string& f) { return WriteArchive(f, RawZip({{"sub\\..\\..\\evil.txt", "evil"}})); },
                "outside the base folder"},
        Hostile{"Absolute",
                [](const std::string& f) { return WriteArchive(f, RawZip({{"/tmp/qorv-evil-absolute.txt", "evil"}})); },
                "outside the base folder"},
        Hostile{"Link",
                [](const std::string& f) { return WriteArchive(f, RawZip({{"link", "/etc", UINT64_MAX, 0, false, false, 0120777}})); },
                "Link entry refused"},
        Hostile{"Truncated",
                [](const std::string& f) {
                  std::string bytes = RawZip({{"a.txt", std::string(5000, 'a')}, {"b.txt", "b"}});
                  // The whole is 5195 bytes, so the cut at 2597 falls inside the data of a.txt and
                  // the directory at the end is gone.
                  return WriteArchive(f, bytes.substr(0, bytes.size() / 2));
                },
                "hostile.zip"},
        Hostile{"WrongCRC",
                [](const std::string& f) { return WriteArchive(f, RawZip({{"bad.txt", "content", UINT64_MAX, 0, true}})); },
                "CRC"},
        Hostile{"Claims100GB",
                [](const std::string& f) {
                  // 100 shifted by 30 bits is 107374182400 bytes, claimed for four bytes of data.
                  // The refusal has to come from the claim.
                  return WriteArchive(f, RawZip({{"huge.bin", "tiny", 100ull << 30}}));
                },
                "Not enough disk space"},
        Hostile{"HundredThousandTinyEntries",
                [](const std::string& f) {
                  const std::string name = f + "hostile.zip";
                  int error = 0;
                  zip_t* z = zip_open(name.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
                  for (int i = 0; i < 100000; ++i) {
                    // The last argument 0 leaves the buffer with the caller. libzip reads it only
                    // in zip_close, which the string literal outlives.
                    zip_source_t* s = zip_source_buffer(z, "x", 1, 0);
                    const zip_int64_t index = zip_file_add(z, ("e" + std::to_string(i)).c_str(), s, 0);
                    zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
                  }
                  zip_close(z);
                  return name;
                },
                "Too many entries"}),
    [](const ::testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

}  // namespace
