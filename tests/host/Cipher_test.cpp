// The download cipher against vectors worked out here from the published initial P words
// (the round function cancels in the block function, so each block is XORed with two words).
#include "host/Cipher.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "host/CipherTables.h"
#include "platform/InstallationSettings.h"
#include "tests/host/HostTestSupport.h"

namespace {

// The published Blowfish P array (the first 144 hexadecimal digits of pi's fraction).
constexpr std::array<std::uint32_t, 18> kPublishedP = {
    0x243F6A88, 0x85A308D3, 0x13198A2E, 0x03707344, 0xA4093822, 0x299F31D0,
    0x082EFA98, 0xEC4E6C89, 0x452821E6, 0x38D01377, 0xBE5466CF, 0x34E90C6C,
    0xC0AC29B7, 0xC97C50DD, 0x3F84D5B5, 0xB5470917, 0x9216D5D9, 0x8979FB1B};

// The two words every block is XORed with, by the reduced form of the block function.
struct Mask {
  // even is applied to bytes 0 to 3 of a block and odd to bytes 4 to 7.
  std::uint32_t even, odd;
};

Mask ReducedMask(const CipherKey& key) {
  // A working copy, since the schedule below overwrites all 18 words.
  std::array<std::uint32_t, 18> p = kPublishedP;
  for (int i = 0; i < 18; ++i) {
    std::uint32_t w = 0;
    // Four key bytes form one word, the first byte highest. The 16 key bytes are used cyclically:
    // word 3 takes bytes 12 to 15 and word 4 starts again at byte 0.
    for (int b = 0; b < 4; ++b) w = w << 8 | key[(4 * i + b) % 16];
    p[i] ^= w;
  }
  // Even-numbered words are folded into one half and odd-numbered words into the other. The array
  // is captured by reference because each call must see the pairs replaced so far.
  auto mask = [&p] {
    Mask m{0, 0};
    for (int i = 0; i < 18; i += 2) {
      m.even ^= p[i];
      m.odd ^= p[i + 1];
    }
    return m;
  };
  // The key schedule in reduced form: a block of zeros is enciphered again and again, and each
  // result replaces the next pair of words. The mask has to be worked out anew in every pass,
  // because the pair just written changes it. L and R carry on from pass to pass and are not
  // reset.
  std::uint32_t L = 0, R = 0;
  for (int i = 0; i < 18; i += 2) {
    Mask m = mask();
    L ^= m.even;
    R ^= m.odd;
    p[i] = L;
    p[i + 1] = R;
  }
  return mask();
}

std::string ApplyMask(const std::string& block, Mask m) {
  std::string out = block;
  for (int b = 0; b < 4; ++b) {
    // Within a block the words lie lowest byte first, unlike the key bytes above: with even =
    // 0x11223344, byte 0 is XORed with 0x44 and byte 3 with 0x11. The cast to an unsigned byte
    // keeps a negative char from being sign-extended.
    out[b] = static_cast<char>(static_cast<std::uint8_t>(out[b]) ^ (m.even >> (8 * b) & 0xFF));
    out[4 + b] =
        static_cast<char>(static_cast<std::uint8_t>(out[4 + b]) ^ (m.odd >> (8 * b) & 0xFF));
  }
  return out;
}

// The encrypted layout of a plain text, built from the reduced form.
std::string ExpectedCipherText(const std::string& plain, Mask m) {
  std::string out;
  // Whole blocks are masked as they are; the 0 to 7 bytes left over go into one more block, which
  // is added even when nothing is left. Its last byte holds their number: 11 plain bytes give one
  // whole block and a final block with 3 bytes, four zeros and the value 3.
  std::size_t whole = plain.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) out += ApplyMask(plain.substr(i, 8), m);
  std::string final(8, '\0');
  std::size_t r = plain.size() - whole;
  final.replace(0, r, plain.substr(whole));
  final[7] = static_cast<char>(r);
  return out + ApplyMask(final, m);
}

// Expects 32 hexadecimal digits, two for each key byte; digits beyond those are not looked at.
CipherKey KeyFromHex(const std::string& hex) {
  CipherKey key{};
  for (std::size_t i = 0; i < key.size(); ++i)
    key[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  return key;
}

std::string RandomBytes(std::size_t n, unsigned seed) {
  // The standard fixes the output of mt19937 for a given seed, so a failing case can be repeated
  // with the same bytes.
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

// Tests below pick keys by index, so a new key belongs at the end.
const char* const kKeys[] = {"00000000000000000000000000000000",
                             "000102030405060708090a0b0c0d0e0f",
                             "ffffffffffffffffffffffffffffffff",
                             "3c9f01d27ab8e4556610c3f2a9d87e41"};

class CipherKeyTest : public ::testing::TestWithParam<const char*> {};

// An XOR with a fixed mask is its own inverse, so both directions are expected to turn the same
// block into the same result.
TEST_P(CipherKeyTest, BlockMatchesReducedForm) {
  CipherKey key = KeyFromHex(GetParam());
  CipherState state = CipherKeySchedule(key);
  Mask m = ReducedMask(key);
  std::string block = RandomBytes(8, 7);
  std::string work = block;
  CipherBlock(state, reinterpret_cast<std::uint8_t*>(work.data()), CipherDirection::Encipher);
  EXPECT_EQ(work, ApplyMask(block, m));
  work = block;
  CipherBlock(state, reinterpret_cast<std::uint8_t*>(work.data()), CipherDirection::Decipher);
  EXPECT_EQ(work, ApplyMask(block, m));
}

TEST_P(CipherKeyTest, EncipheringTwiceGivesBackTheBlock) {
  CipherState state = CipherKeySchedule(KeyFromHex(GetParam()));
  std::string block = "ABCDEFGH";
  std::string work = block;
  auto* bytes = reinterpret_cast<std::uint8_t*>(work.data());
  CipherBlock(state, bytes, CipherDirection::Encipher);
  // A cipher that changed nothing would pass the comparison after the second call, so the first
  // call has to be seen to alter the block.
  EXPECT_NE(work, block);
  CipherBlock(state, bytes, CipherDirection::Encipher);
  EXPECT_EQ(work, block);
}

INSTANTIATE_TEST_SUITE_P(Keys, CipherKeyTest, ::testing::ValuesIn(kKeys));

TEST(CipherTables, AreThePublishedDigitsOfPi) {
  EXPECT_EQ(kCipherInitP, kPublishedP);
  // The reduced form uses no S words, so a wrong entry would go unnoticed in the tests that
  // compare cipher text with it. These samples, the start of each box and the very last word, are
  // compared directly instead.
  EXPECT_EQ(kCipherInitS[0][0], 0xD1310BA6u);
  EXPECT_EQ(kCipherInitS[0][1], 0x98DFB5ACu);
  EXPECT_EQ(kCipherInitS[1][0], 0x4B7A70E9u);
  EXPECT_EQ(kCipherInitS[2][0], 0xE93D5A68u);
  EXPECT_EQ(kCipherInitS[3][0], 0x3A39CE37u);
  EXPECT_EQ(kCipherInitS[3][255], 0x3AC372E6u);
}

// Sizes around the block and the reading chunk of the transform.
class CipherFileTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CipherFileTest, LayoutAndRoundTrip) {
  TempDir dir;
  CipherKey key = KeyFromHex(kKeys[3]);
  // The size serves as the seed too, so each size has its own content.
  std::string plain = RandomBytes(GetParam(), static_cast<unsigned>(GetParam()));
  WriteWholeFile(dir.File("plain"), plain);
  CipherTransformFile(dir.File("plain"), dir.File("enc"), key, CipherDirection::Encipher);
  std::string enc = ReadWholeFile(dir.File("enc"));
  // There is always a final block, so the size grows by 1 to 8 bytes: 7 becomes 8, while 8 becomes
  // 16.
  EXPECT_EQ(enc.size(), (plain.size() / 8 + 1) * 8);
  EXPECT_EQ(enc, ExpectedCipherText(plain, ReducedMask(key)));
  CipherTransformFile(dir.File("enc"), dir.File("back"), key, CipherDirection::Decipher);
  EXPECT_EQ(ReadWholeFile(dir.File("back")), plain);
}

// The sizes near 1 << 20 put the end of the data on both sides of that limit: three bytes less
// enciphers to exactly 1 << 20 bytes, and the full size needs one block more.
INSTANTIATE_TEST_SUITE_P(Sizes, CipherFileTest,
                         ::testing::Values(0u, 1u, 7u, 8u, 9u, 15u, 16u, 1000u,
                                           (1u << 20) - 3u, (1u << 20), (1u << 20) + 5u,
                                           3u * (1u << 20) + 12u));

TEST(CipherFile, EmptyFileBecomesOneBlockAndComesBackEmpty) {
  TempDir dir;
  CipherKey key = KeyFromHex(kKeys[1]);
  WriteWholeFile(dir.File("plain"), "");
  CipherTransformFile(dir.File("plain"), dir.File("enc"), key, CipherDirection::Encipher);
  // No plain bytes and a count of 0 make a final block of zeros, so the file holds the bare mask.
  EXPECT_EQ(ReadWholeFile(dir.File("enc")), ApplyMask(std::string(8, '\0'), ReducedMask(key)));
  CipherTransformFile(dir.File("enc"), dir.File("back"), key, CipherDirection::Decipher);
  EXPECT_TRUE(FileExists(dir.File("back")));
  EXPECT_EQ(ReadWholeFile(dir.File("back")), "");
}

TEST(CipherFile, BytesAfterTheLastWholeBlockAreIgnored) {
  TempDir dir;
  CipherKey key = KeyFromHex(kKeys[2]);
  // The 11 characters encipher to 16 bytes, so the file has 19. The block with the count must be
  // taken as the last whole one, not as the last eight bytes of the file.
  std::string enc = ExpectedCipherText("hello, host", ReducedMask(key)) + "xyz";
  WriteWholeFile(dir.File("enc"), enc);
  CipherTransformFile(dir.File("enc"), dir.File("back"), key, CipherDirection::Decipher);
  EXPECT_EQ(ReadWholeFile(dir.File("back")), "hello, host");
}

// The key is read from the global installation settings. SetKey replaces them all with defaults
// plus the key, and TearDown puts plain defaults back so that no key reaches a later test.
class DownloadKeyTest : public ::testing::Test {
protected:
  void SetKey(const std::string& text) {
    InstallationSettings settings;
    settings.downloadKey = text;
    SetInstallation(settings);
  }
  void TearDown() override { SetInstallation(InstallationSettings{}); }
};

// Two forms are accepted: 32 hexadecimal digits in either case, and 16 characters whose codes are
// the key bytes.
TEST_F(DownloadKeyTest, HexDigitsAndPlainCharacters) {
  SetKey("000102030405060708090A0b0c0d0e0f");
  EXPECT_EQ(DownloadKey(), KeyFromHex(kKeys[1]));
  SetKey("ABCDEFGHIJKLMNOP");
  CipherKey key = DownloadKey();
  EXPECT_EQ(std::string(key.begin(), key.end()), "ABCDEFGHIJKLMNOP");
}

TEST_F(DownloadKeyTest, OtherFormsAreRefused) {
  // The last text has the right 32 characters but begins with zz, so checking the length alone
  // would not be enough to refuse it.
  for (const char* text : {"", "0001", "000102030405060708090a0b0c0d0e0g0", "zz0102030405060708090a0b0c0d0e0f"}) {
    SetKey(text);
    EXPECT_THROW(DownloadKey(), EQorvError) << text;
  }
}

TEST_F(DownloadKeyTest, DecryptFileUsesTheDownloadKey) {
  SetKey(kKeys[3]);
  TempDir dir;
  WriteWholeFile(dir.File("enc"), ExpectedCipherText("configuration", ReducedMask(KeyFromHex(kKeys[3]))));
  DecryptFile(dir.File("enc"), dir.File("plain"));
  EXPECT_EQ(ReadWholeFile(dir.File("plain")), "configuration");
}

// Returns the message so that a test can compare it in one line; a call that succeeds gives a text
// no error has. Exceptions of other types pass through and fail the test.
std::string DecryptError(const std::string& source, const std::string& target) {
  try {
    DecryptFile(source, target);
  } catch (const EQorvError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST_F(DownloadKeyTest, ShortFileFailsAndLeavesNoTarget) {
  SetKey(kKeys[3]);
  TempDir dir;
  // Seven bytes do not make one block, so there is no final block to take a count from.
  WriteWholeFile(dir.File("enc"), "1234567");
  // The target exists beforehand, so the test also shows that a failed run removes an old file
  // instead of leaving it to be taken for the new download.
  WriteWholeFile(dir.File("plain"), "an older download");
  EXPECT_EQ(DecryptError(dir.File("enc"), dir.File("plain")), "Decryption error- Invalid file format");
  EXPECT_FALSE(FileExists(dir.File("plain")));
}

TEST_F(DownloadKeyTest, DamagedFinalBlockFailsAndLeavesNoTarget) {
  SetKey(kKeys[3]);
  Mask m = ReducedMask(KeyFromHex(kKeys[3]));
  TempDir dir;
  std::string final(8, '\0');
  final[7] = 8;  // more than seven plain bytes cannot be in the final block
  // The first block is sound and the bad count comes after it, so the failure is found only at the
  // end of the data and the target must still be gone.
  WriteWholeFile(dir.File("enc"), ApplyMask("12345678", m) + ApplyMask(final, m));
  EXPECT_EQ(DecryptError(dir.File("enc"), dir.File("plain")), "Decryption error- Invalid file format");
  EXPECT_FALSE(FileExists(dir.File("plain")));
}

TEST_F(DownloadKeyTest, MissingSourceAndBadKeyCarryThePrefix) {
  TempDir dir;
  SetKey(kKeys[3]);
  // rfind with position 0 can match only at the start, so this tests for a prefix; the rest of the
  // message is left open.
  EXPECT_EQ(DecryptError(dir.File("missing"), dir.File("plain")).rfind("Decryption error- ", 0), 0u);
  SetKey("short");
  // Sixteen bytes are two whole blocks, so the length is not what gets this file refused.
  WriteWholeFile(dir.File("enc"), std::string(16, 'x'));
  EXPECT_EQ(DecryptError(dir.File("enc"), dir.File("plain")).rfind("Decryption error- ", 0), 0u);
  EXPECT_FALSE(FileExists(dir.File("plain")));
}

// A CRC-32 from its bitwise definition, independent of zlib's tables.
std::uint32_t BitwiseCrc(const std::string& bytes) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      // One step per bit, lowest bit first: the value moves right and the polynomial is XORed in
      // when a 1 drops out. The result is the table entry for the byte n.
      for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // The sum starts with all bits set and is inverted at the end, so empty input gives 0, as the
  // empty file does in KnownValues.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) crc = table[(crc ^ c) & 0xFFu] ^ (crc >> 8);
  return ~crc;
}

TEST(FileCRC, KnownValues) {
  TempDir dir;
  WriteWholeFile(dir.File("digits"), "123456789");
  EXPECT_EQ(FileCRC(dir.File("digits")), 0xCBF43926u);
  // The same 32 bits read as signed: 3421780262 - 4294967296 = -873187034.
  EXPECT_EQ(static_cast<std::int32_t>(FileCRC(dir.File("digits"))), -873187034);
  WriteWholeFile(dir.File("fox"), "The quick brown fox jumps over the lazy dog");
  EXPECT_EQ(FileCRC(dir.File("fox")), 0x414FA339u);
  WriteWholeFile(dir.File("empty"), "");
  EXPECT_EQ(FileCRC(dir.File("empty")), 0u);
}

TEST(FileCRC, LargeAndReadOnlyFiles) {
  TempDir dir;
  std::string bytes = RandomBytes(16384 * 3 + 17, 3);
  WriteWholeFile(dir.File("big"), bytes);
  ::chmod((dir.File("big")).c_str(), 0444);
  // The file has read permission only, so for an ordinary user a FileCRC that asked for write
  // access would fail here.
  EXPECT_EQ(FileCRC(dir.File("big")), BitwiseCrc(bytes));
  // Large enough to be summed in parts whose checksums are joined; the parts' edges fall
  // inside the read blocks.
  bytes = RandomBytes((48u << 20) + 3, 4);
  WriteWholeFile(dir.File("large"), bytes);
  EXPECT_EQ(FileCRC(dir.File("large")), BitwiseCrc(bytes));
}

TEST(FileCRC, MissingFileRaises) {
  TempDir dir;
  EXPECT_THROW(FileCRC(dir.File("missing")), EQorvError);
}

}  // namespace
