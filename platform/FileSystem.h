// File facts the Windows design relies on that Linux answers differently.
#pragma once

#include <string>

// True while an open of the file exists, in any process including this one (found through
// the /proc file tables by device and inode). A missing file is not in use.
bool FileIsOpenAnywhere(const std::string& fileName);

// The file's fixed version from its version resource (VS_FIXEDFILEINFO, found by its signature
// 0xFEEF04BD) as "major.minor.release.build"; empty when the file carries none or is missing.
std::string FileVersion(const std::string& fileName);

// The real name of a file in its folder, matching the file-name part without regard to case
// ("SYS.ADT" for "sys.adt"); the name unchanged when no file matches.
std::string ResolveFileNameCase(const std::string& fileName);
