// Writes stand-in speech SDK library files: a small file image whose version resource
// (VS_VERSIONINFO with its VS_FIXEDFILEINFO) carries the given file version.
#pragma once

#include <string>

// The SDK version the launcher requires.
inline constexpr const char* RequiredSdkVersion = "1507.3.1.33864";

// Writes the file (creating its folder) with the version "a.b.c.d"; false when the version
// does not parse or the file cannot be written.
bool WriteSdkLibrary(const std::string& fileName, const std::string& version);
