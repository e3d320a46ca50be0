// The process-wide state of the launcher: installation paths, the signed-in identity, the
// Source code, the server type and the mode flags.
#pragma once

#include <string>

extern std::string gSource;        // one character; "4" until system.ini or "/Source="
extern int gServerType;            // 0 local, 1 remote, 3 not yet known
extern std::string gProgramName;   // program file name without folder and extension, upper case
extern std::string gProcessID;
extern std::string gDataDictionary;
extern bool gAllowHTTPCompression;
extern std::string gHostURL;       // always ending in "/" when not empty
extern std::string gSiteForUsers;
extern std::string gLoginID;
extern std::string gScribeCode;
extern std::string gPassword;      // stored (scrambled) form
extern std::string gUserName;
extern std::string gUserType;
extern std::string gDoctor;
extern std::string gAppCode;
extern std::string gCurrentSite;
extern bool gLoginOK;
extern bool gNoAdsInternet;
extern std::string gSiteDictionary;
extern bool gAllowSinglePassword;
extern bool gLocalClient;

// Folders; every value ends with the native separator.
extern std::string gBin_Path;
extern std::string gRoot_Path;
extern std::string gHostRoot_Path;
extern std::string gScribe_Path;
extern std::string gPublic_Path;
extern std::string gShared_Path;
extern std::string gUsers_Path;
extern std::string gSites_Path;
extern std::string gEmail_Path;
extern std::string gEmailNS_Path;
extern std::string gVoice_Path;
extern std::string gLogs_Path;
extern std::string gMisc_Path;
extern std::string gWeb_Path;
extern std::string gFaxFiles_Path;
extern std::string gWebFiles_Path;
extern std::string gTemp_Path;
extern std::string gAppData_Path;

// Initialisation step 1: the initial value of every global above (paths cleared).
void ResetGlobals();

// Mode tests: gSource equals the one-character text exactly.
bool SourceIs1();
bool SourceIs2();
bool SourceIs3();
