// The download cipher, the encrypted file layout, DecryptFile and the file CRC-32.
#include "host/Cipher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "core/Errors.h"
#include "host/CipherTables.h"
#include "platform/InstallationSettings.h"

namespace {

const char* const kInvalidFileFormat = "Invalid file format";

// An open file descriptor, closed when it goes out of scope.
class Fd {
public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports a failed close (a write error may only show here).
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

private:
  int fd_;
};

[[noreturn]] void RaiseIoError(const char* what, const std::string& fileName, int error) {
  RaiseError("I/O error " + std::to_string(error) + " " + what + " " + fileName + " (" +
             std::strerror(error) + ")");
}

Fd OpenForReading(const std::string& fileName) {
  Fd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) RaiseIoError("opening file", fileName, errno);
  return fd;
}

// Reads up to size bytes, fewer only at the end of the file.
std::size_t ReadFully(const Fd& fd, std::uint8_t* buffer, std::size_t size,
                      const std::string& fileName) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd.get(), buffer + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseIoError("reading file", fileName, errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void WriteFully(const Fd& fd, const std::uint8_t* buffer, std::size_t size,
                const std::string& fileName) {
  while (size > 0) {
    ssize_t n = ::write(fd.get(), buffer, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseIoError("writing file", fileName, errno);
    }
    buffer += n;
    size -= static_cast<std::size_t>(n);
  }
}

inline std::uint32_t LoadLE(const std::uint8_t* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
  return w;
}

inline void StoreLE(std::uint8_t* p, std::uint32_t w) {
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
  std::memcpy(p, &w, 4);
}

// The round function over the four S-boxes, bytes a..d from the most significant.
struct RoundFunction {
  const std::uint32_t* s0;
  const std::uint32_t* s1;
  const std::uint32_t* s2;
  const std::uint32_t* s3;
  explicit RoundFunction(const CipherState& s)
      : s0(s.S[0].data()), s1(s.S[1].data()), s2(s.S[2].data()), s3(s.S[3].data()) {}
  std::uint32_t operator()(std::uint32_t w) const {
    return ((s0[w >> 24] + s1[(w >> 16) & 0xFF]) ^ s2[(w >> 8) & 0xFF]) + s3[w & 0xFF];
  }
};

// The block function on the two halves. The round function is taken of the entry halves only,
// as the host computes it.
template <CipherDirection direction>
inline void CipherWords(const RoundFunction& F, const std::uint32_t* P, std::uint32_t& L,
                        std::uint32_t& R) {
  const std::uint32_t FL = F(L);
  const std::uint32_t FR = F(R);
  if constexpr (direction == CipherDirection::Encipher) {
    L ^= P[0];
#pragma GCC unroll 8
    for (int i = 1; i <= 15; i += 2) {
      R = P[i] ^ R ^ FL;
      L = P[i + 1] ^ L ^ FR;
    }
    R ^= P[17];
  } else {
    R ^= P[17];
#pragma GCC unroll 8
    for (int i = 16; i >= 2; i -= 2) {
      L = P[i] ^ L ^ FR;
      R = P[i - 1] ^ R ^ FL;
    }
    L ^= P[0];
  }
}

// Transforms whole blocks of a buffer; the state is copied aside so that nothing the buffer
// holds can alias it.
template <CipherDirection direction>
void CipherBuffer(const CipherState& s, std::uint8_t* data, std::size_t size) {
  std::uint32_t P[18];
  std::memcpy(P, s.P.data(), sizeof P);
  const RoundFunction F(s);
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    std::uint32_t L = LoadLE(data + i);
    std::uint32_t R = LoadLE(data + i + 4);
    CipherWords<direction>(F, P, L, R);
    StoreLE(data + i, L);
    StoreLE(data + i + 4, R);
  }
}

void CipherBuffer(const CipherState& s, std::uint8_t* data, std::size_t size,
                  CipherDirection direction) {
  if (direction == CipherDirection::Encipher)
    CipherBuffer<CipherDirection::Encipher>(s, data, size);
  else
    CipherBuffer<CipherDirection::Decipher>(s, data, size);
}

constexpr std::size_t kChunk = 1 << 20;  // a multiple of the block size

void EncipherStream(const CipherState& s, const Fd& in, const std::string& source,
                    const Fd& out, const std::string& target) {
  std::vector<std::uint8_t> buffer(kChunk);
  for (;;) {
    std::size_t n = ReadFully(in, buffer.data(), kChunk, source);
    std::size_t whole = n - n % 8;
    CipherBuffer(s, buffer.data(), whole, CipherDirection::Encipher);
    if (n == kChunk) {
      WriteFully(out, buffer.data(), n, target);
      continue;
    }
    // The end of the file: the final block carries the remaining bytes and their count.
    std::uint8_t final[8] = {};
    std::size_t r = n - whole;
    std::memcpy(final, buffer.data() + whole, r);
    final[7] = static_cast<std::uint8_t>(r);
    CipherBuffer(s, final, 8, CipherDirection::Encipher);
    std::memcpy(buffer.data() + whole, final, 8);
    WriteFully(out, buffer.data(), whole + 8, target);
    return;
  }
}

void DecipherStream(const CipherState& s, const Fd& in, const std::string& source,
                    const Fd& out, const std::string& target) {
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) RaiseIoError("reading file", source, errno);
  if (st.st_size < 8) throw ECipherException(kInvalidFileFormat);
  // Bytes after the last multiple of 8 are ignored; the last block is the final block.
  std::uint64_t remaining = static_cast<std::uint64_t>(st.st_size) / 8 * 8;
  std::vector<std::uint8_t> buffer(kChunk);
  while (remaining > 0) {
    std::size_t want = remaining < kChunk ? static_cast<std::size_t>(remaining) : kChunk;
    std::size_t n = ReadFully(in, buffer.data(), want, source);
    if (n != want) throw ECipherException(kInvalidFileFormat);
    CipherBuffer(s, buffer.data(), n, CipherDirection::Decipher);
    remaining -= n;
    std::size_t keep = n;
    if (remaining == 0) {
      std::uint8_t count = buffer[n - 1];
      if (count > 7) throw ECipherException(kInvalidFileFormat);
      keep = n - 8 + count;
    }
    WriteFully(out, buffer.data(), keep, target);
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

CipherState CipherKeySchedule(const CipherKey& key) {
  CipherState s{kCipherInitP, kCipherInitS};
  std::size_t k = 0;
  for (auto& p : s.P) {
    std::uint32_t word = 0;
    for (int b = 0; b < 4; ++b) {
      word = word << 8 | key[k];
      k = (k + 1) % key.size();
    }
    p ^= word;
  }
  // The block function reads the state as the schedule changes it.
  const RoundFunction F(s);
  std::uint32_t L = 0, R = 0;
  for (std::size_t i = 0; i < s.P.size(); i += 2) {
    CipherWords<CipherDirection::Encipher>(F, s.P.data(), L, R);
    s.P[i] = L;
    s.P[i + 1] = R;
  }
  for (auto& box : s.S) {
    for (std::size_t j = 0; j < box.size(); j += 2) {
      CipherWords<CipherDirection::Encipher>(F, s.P.data(), L, R);
      box[j] = L;
      box[j + 1] = R;
    }
  }
  return s;
}

void CipherBlock(const CipherState& state, std::uint8_t* block, CipherDirection direction) {
  CipherBuffer(state, block, 8, direction);
}

void CipherTransformFile(const std::string& source, const std::string& target,
                         const CipherKey& key, CipherDirection direction) {
  const CipherState state = CipherKeySchedule(key);
  Fd in = OpenForReading(source);
  Fd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (out.get() < 0) RaiseIoError("creating file", target, errno);
  if (direction == CipherDirection::Encipher)
    EncipherStream(state, in, source, out, target);
  else
    DecipherStream(state, in, source, out, target);
  if (!out.Close()) RaiseIoError("writing file", target, errno);
}

CipherKey DownloadKey() {
  const std::string& text = Installation().downloadKey;
  CipherKey key{};
  if (text.size() == 2 * key.size()) {
    bool ok = true;
    for (std::size_t i = 0; i < key.size() && ok; ++i) {
      int hi = HexValue(text[2 * i]), lo = HexValue(text[2 * i + 1]);
      ok = hi >= 0 && lo >= 0;
      key[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    if (ok) return key;
  }
  if (text.size() == key.size()) {
    std::memcpy(key.data(), text.data(), key.size());
    return key;
  }
  RaiseError("The download key of the installation settings must be 32 hexadecimal digits or 16 characters");
}

void DecryptFile(const std::string& source, const std::string& target) {
  try {
    CipherTransformFile(source, target, DownloadKey(), CipherDirection::Decipher);
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    std::error_code ignored;
    std::filesystem::remove(target, ignored);
    RaiseError(std::string("Decryption error- ") + e.what());
  }
}

namespace {

// CRC-32 of the bytes from `offset` up to `end` (or the end of the file when `toEnd`), read in
// blocks; `length` receives how many bytes were summed.
uLong PartCRC(const Fd& in, off_t offset, off_t end, bool toEnd, const std::string& fileName, off_t& length) {
  constexpr std::size_t kBlock = 256 * 1024;
  std::vector<std::uint8_t> block(kBlock);
  uLong crc = crc32(0L, Z_NULL, 0);
  length = 0;
  for (;;) {
    std::size_t want = kBlock;
    if (!toEnd) want = static_cast<std::size_t>(std::min<off_t>(kBlock, end - offset));
    if (want == 0) break;
    const ssize_t n = ::pread(in.get(), block.data(), want, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseIoError("reading file", fileName, errno);
    }
    if (n == 0) break;  // the file ended early
    crc = crc32_z(crc, block.data(), static_cast<std::size_t>(n));
    offset += n;
    length += n;
  }
  return crc;
}

} // namespace

std::uint32_t FileCRC(const std::string& fileName) {
  // Read-only: a checksum has no business needing write access to the file.
  Fd in = OpenForReading(fileName);
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) RaiseIoError("reading file", fileName, errno);
  // A large file is summed in parts on every core and the parts' checksums joined, so that
  // reading the file costs next to nothing beside the checksum itself.
  constexpr off_t kMinPart = 16 << 20;
  const unsigned cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  const off_t parts = std::max<off_t>(1, std::min<off_t>(cores, st.st_size / kMinPart));
  const off_t partSize = st.st_size / parts;
  std::vector<uLong> crcs(static_cast<std::size_t>(parts));
  std::vector<off_t> lengths(static_cast<std::size_t>(parts));
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(parts));
  auto sum = [&](off_t part) {
    const std::size_t i = static_cast<std::size_t>(part);
    try {
      const bool last = part + 1 == parts;  // the last part reads on to the end of the file
      crcs[i] = PartCRC(in, part * partSize, last ? 0 : (part + 1) * partSize, last, fileName, lengths[i]);
    } catch (...) {
      errors[i] = std::current_exception();
    }
  };
  std::vector<std::jthread> helpers;
  off_t part = 1;
  try {
    for (; part < parts; ++part) helpers.emplace_back(sum, part);
  } catch (const std::system_error&) {
    // No thread to be had: this one sums what is left.
    for (; part < parts; ++part) sum(part);
  }
  sum(0);
  helpers.clear();  // joins
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
  // A part that came up short met the end of a file cut while it was read: what follows it
  // was read from bytes no longer in the file.
  uLong crc = crcs[0];
  for (std::size_t i = 1; i < crcs.size() && lengths[i - 1] == partSize; ++i)
    crc = crc32_combine(crc, crcs[i], lengths[i]);
  return static_cast<std::uint32_t>(crc);
}
