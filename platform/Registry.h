// The read-only registry key store of the installation: a text file with one key path a line
// (paths under HKEY_LOCAL_MACHINE, "\" separated, compared without regard to case).
#pragma once

#include <string>

// The store file in use; set by the installation settings at start.
void SetRegistryStoreFile(const std::string& fileName);
bool RegistryKeyExists(const std::string& keyPath);
