// Folders of the machine: native paths, the private temporary folder, application data,
// environment variables and the machine name.
#pragma once

#include <string>

// Every local folder value uses "/" and ends with it.
inline constexpr char PathDelim = '/';

// The folder with exactly one trailing separator added when it has none ("" stays "").
std::string IncludeTrailingPathDelimiter(const std::string& folder);
// A local path with every "\" turned into the native separator.
std::string NativePath(const std::string& path);
// Creates the folder with its missing parents, each made private (mode 0700) whatever the
// process's umask; folders that exist keep their mode. True when the folder exists afterwards.
bool CreatePrivateFolder(const std::string& folder);
// The full path of the running program file.
std::string ProgramFilePath();

// The private temporary folder of this user (created with mode 0700 under $TMPDIR, else /tmp),
// with a trailing separator.
std::string GetTempDir();
// The folder named by "AppData" (else $XDG_CONFIG_HOME, else ~/.config; the temporary folder
// when none is known) with a trailing separator, plus the trimmed name and a separator when a
// name is given; created with every missing parent, private to the user (0700).
std::string GetAppDataDir(const std::string& name = "");
// The environment variable's value, at most 256 characters; empty when unset.
std::string GetEnvVar(const std::string& name);
// "COMPUTERNAME" when set, else the host name, upper case; "PC" + yymmdd + hhnnss when neither
// is known.
std::string MachineName();
