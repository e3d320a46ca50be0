// The process-wide state of the launcher.
#include "core/Global.h"

// Holds the launcher's shared state as plain variables and lets ResetGlobals put the start values
// back. The mode tests read gSource afresh on each call, so a change to it takes effect at once.
std::string gSource = "4";
// While this is still 3, OpenAdsConnection under Source code "1" picks the local server, since
// only 1 selects remote.
int gServerType = 3;
std::string gProgramName;
std::string gProcessID;
std::string gDataDictionary = "QuorvaneShared.add";
bool gAllowHTTPCompression = false;
std::string gHostURL;
std::string gSiteForUsers;
std::string gLoginID;
std::string gScribeCode;
std::string gPassword;
std::string gUserName;
std::string gUserType;
std::string gDoctor;
std::string gAppCode;
std::string gCurrentSite;
bool gLoginOK = false;
bool gNoAdsInternet = false;
std::string gSiteDictionary;
bool gAllowSinglePassword = false;
bool gLocalClient = false;

// Empty until filled in; OpenAdsConnection raises while gHostRoot_Path is blank, so it has to be
// set first.
std::string gBin_Path;
std::string gRoot_Path;
std::string gHostRoot_Path;
std::string gScribe_Path;
std::string gPublic_Path;
std::string gShared_Path;
std::string gUsers_Path;
std::string gSites_Path;
std::string gEmail_Path;
std::string gEmailNS_Path;
std::string gVoice_Path;
std::string gLogs_Path;
std::string gMisc_Path;
std::string gWeb_Path;
std::string gFaxFiles_Path;
std::string gWebFiles_Path;
std::string gTemp_Path;
std::string gAppData_Path;

// The start values stand both here and in the definitions above, so a new or changed global needs
// both places.
void ResetGlobals() {
  gSource = "4";
  gServerType = 3;
  gDataDictionary = "QuorvaneShared.add";
  // gSource and gDataDictionary stay out of this list because their start values are not empty.
  for (std::string* text : {&gProgramName, &gProcessID, &gHostURL, &gSiteForUsers, &gLoginID,
                            &gScribeCode, &gPassword, &gUserName, &gUserType, &gDoctor, &gAppCode,
                            &gCurrentSite, &gSiteDictionary, &gBin_Path, &gRoot_Path,
                            &gHostRoot_Path, &gScribe_Path, &gPublic_Path, &gShared_Path,
                            &gUsers_Path, &gSites_Path, &gEmail_Path, &gEmailNS_Path, &gVoice_Path,
                            &gLogs_Path, &gMisc_Path, &gWeb_Path, &gFaxFiles_Path,
                            &gWebFiles_Path, &gTemp_Path, &gAppData_Path})
    text->clear();
  for (bool* flag : {&gAllowHTTPCompression, &gLoginOK, &gNoAdsInternet, &gAllowSinglePassword,
                     &gLocalClient})
    *flag = false;
}

// With the initial "4" all three tests give false, and OpenAdsConnection then uses the internet
// server type.
bool SourceIs1() { return gSource == "1"; }
bool SourceIs2() { return gSource == "2"; }
bool SourceIs3() { return gSource == "3"; }
