// The read-only registry key store of the installation.
#include "platform/Registry.h"

#include <fstream>
#include <strings.h>

namespace {
// Looks a key path up in a text file that is read afresh on each query, so edits to it show at
// once. SetRegistryStoreFile must run first: until then, and when the file cannot be opened, no
// key exists. NormalisedKey strips both sides before they are compared.
std::string& StoreFile() {
  static std::string file;
  return file;
}

std::string NormalisedKey(std::string key) {
  const auto first = key.find_first_not_of(" \t\r\\");
  if (first == std::string::npos) return "";
  key = key.substr(first, key.find_last_not_of(" \t\r\\") - first + 1);
  return key;
}
}  // namespace

void SetRegistryStoreFile(const std::string& fileName) { StoreFile() = fileName; }

bool RegistryKeyExists(const std::string& keyPath) {
  const std::string wanted = NormalisedKey(keyPath);
  if (wanted.empty() || StoreFile().empty()) return false;
  std::ifstream in(StoreFile());
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = NormalisedKey(line);
    // A listed key implies its parents.
    if (key.size() < wanted.size() || strncasecmp(key.c_str(), wanted.c_str(), wanted.size()) != 0)
      continue;
    // The prefix must end at a separator: "A\B" is found through "A\B\C" but not through "A\BC".
    if (key.size() == wanted.size() || key[wanted.size()] == '\\') return true;
  }
  return false;
}
