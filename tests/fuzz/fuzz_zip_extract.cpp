// Fuzz target: the archive reader extracting arbitrary bytes as a zip archive into a temporary
// folder. Whatever the input, nothing may be written outside the base folder and no temporary
// (half-written) file may stay behind.
#include "host/ZipForge.h"
#include "platform/UserInterface.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string Folder() {
  static const std::string folder = [] {
    std::string pattern = (fs::temp_directory_path() / "qorv-fuzz-zip-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    InstallUserInterface(std::make_unique<HeadlessUserInterface>());
    return pattern + "/";
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = Folder();
  const std::string archive = folder + "input.zip";
  const std::string base = folder + "base/";
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::error_code ec;
  fs::remove_all(base, ec);
  fs::create_directories(base);
  try {
    TfrmZipForge zip;
    zip.OpenZip(archive, base);
    zip.ExtractZip();
  } catch (const EZipError&) {
  } catch (const EQorvError&) {
  }
  // The promises: nothing beside the archive and the base folder, no temporary file inside.
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename() != "input.zip" && e.path().filename() != "base") std::abort();
  for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_symlink()) std::abort();
    if (it->path().filename().string().find(".qzx") != std::string::npos) std::abort();
  }
  return 0;
}
