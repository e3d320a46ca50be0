// Writes stand-in speech SDK library files with a version resource.
#include "tools/sdk/SdkLibraryFixture.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {
void PutWord(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void PutDword(std::string& out, uint32_t v) {
  PutWord(out, static_cast<uint16_t>(v & 0xFFFF));
  PutWord(out, static_cast<uint16_t>(v >> 16));
}
void PutWide(std::string& out, const char* text) {
  for (; *text; ++text) PutWord(out, static_cast<unsigned char>(*text));
  PutWord(out, 0);
}
}  // namespace

bool WriteSdkLibrary(const std::string& fileName, const std::string& version) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  char rest = 0;
  if (std::sscanf(version.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest) != 4 || a > 0xFFFF ||
      b > 0xFFFF || c > 0xFFFF || d > 0xFFFF)
    return false;

  // "MZ" stub and padding stand in for the library's code.
  std::string image = "MZ";
  image.resize(512, '\0');
  // VS_VERSIONINFO: length, value length, type, key, padding to 32 bits, VS_FIXEDFILEINFO.
  std::string resource;
  PutWord(resource, 0);  // length, set below
  PutWord(resource, 52);
  PutWord(resource, 0);
  PutWide(resource, "VS_VERSION_INFO");
  while (resource.size() % 4) resource += '\0';
  PutDword(resource, 0xFEEF04BD);
  PutDword(resource, 0x00010000);
  PutDword(resource, a << 16 | b);
  PutDword(resource, c << 16 | d);
  PutDword(resource, a << 16 | b);  // product version
  PutDword(resource, c << 16 | d);
  for (int i = 0; i < 7; ++i) PutDword(resource, 0);  // flags, OS, type, subtype, date
  resource[0] = static_cast<char>(resource.size() & 0xFF);
  resource[1] = static_cast<char>(resource.size() >> 8);
  image += resource;
  image.resize(image.size() + 256, '\0');

  std::error_code error;
  const auto folder = std::filesystem::path(fileName).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, error);
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  out << image;
  return static_cast<bool>(out.flush());
}
