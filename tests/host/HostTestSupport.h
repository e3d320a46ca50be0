// Shared helpers of the host tests: whole-file writes and existence tests beside the temporary
// folders of the test support.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/TempDir.h"

inline void WriteWholeFile(const std::string& fileName, const std::string& bytes) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(fileName).parent_path(), ignored);
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool FileExists(const std::string& fileName) {
  std::error_code ignored;
  return std::filesystem::exists(fileName, ignored);
}
