// The download cipher (16 rounds in the Blowfish layout, the host's variant), the encrypted
// file layout with its final length block, DecryptFile and the file CRC-32.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

// The cipher's own error; its message is "Invalid file format".
class ECipherException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

using CipherKey = std::array<std::uint8_t, 16>;

struct CipherState {
  std::array<std::uint32_t, 18> P;
  std::array<std::array<std::uint32_t, 256>, 4> S;
};

enum class CipherDirection { Encipher, Decipher };

// The key schedule: the initial tables changed by the key.
CipherState CipherKeySchedule(const CipherKey& key);

// Transforms one 8-byte block in place (L from bytes 0-3, R from bytes 4-7, little-endian).
void CipherBlock(const CipherState& state, std::uint8_t* block, CipherDirection direction);

// The file transform of the encrypted layout: k whole blocks and one final block whose byte 7
// holds the count of plain bytes in it. Raises ECipherException("Invalid file format") on a
// malformed source, EQorvError when a file cannot be opened, read or written.
void CipherTransformFile(const std::string& source, const std::string& target,
                         const CipherKey& key, CipherDirection direction);

// The key shared with the host, from the installation settings ("DownloadKey": 32 hexadecimal
// digits, or 16 characters taken as they are). Raises EQorvError when it has another form.
CipherKey DownloadKey();

// Deciphers a download with the download key. On failure the target is erased and the error
// raised as "Decryption error- " + its message; an EAbort passes unchanged.
void DecryptFile(const std::string& source, const std::string& target);

// The standard CRC-32 (zip, PNG) of a file's bytes; 0 for an empty file. Raises EQorvError
// when the file cannot be opened or read.
std::uint32_t FileCRC(const std::string& fileName);
