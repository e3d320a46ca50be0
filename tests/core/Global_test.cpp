// The global state's initial values and the system's exception classes.
#include "core/Errors.h"
#include "core/Global.h"

#include <gtest/gtest.h>

#include <string>

// Everything is first given a value unlike its initial one, so a variable that ResetGlobals
// skipped would still show the changed value and fail.
TEST(Globals, ResetRestoresEveryInitialValue) {
  std::string* texts[] = {&gProgramName, &gProcessID, &gHostURL, &gSiteForUsers, &gLoginID,
                          &gScribeCode, &gPassword, &gUserName, &gUserType, &gDoctor, &gAppCode,
                          &gCurrentSite, &gSiteDictionary, &gBin_Path, &gRoot_Path,
                          &gHostRoot_Path, &gScribe_Path, &gPublic_Path, &gShared_Path,
                          &gUsers_Path, &gSites_Path, &gEmail_Path, &gEmailNS_Path, &gVoice_Path,
                          &gLogs_Path, &gMisc_Path, &gWeb_Path, &gFaxFiles_Path,
                          &gWebFiles_Path, &gTemp_Path, &gAppData_Path};
  bool* flags[] = {&gAllowHTTPCompression, &gLoginOK, &gNoAdsInternet, &gAllowSinglePassword,
                   &gLocalClient};
  for (std::string* text : texts) *text = "changed/";
  for (bool* flag : flags) *flag = true;
  // These three do not start out empty, so they are changed and checked one by one instead of
  // through the arrays.
  gSource = "1";
  gServerType = 0;
  gDataDictionary = "Other.add";

  ResetGlobals();

  for (std::string* text : texts) EXPECT_EQ(*text, "");
  for (bool* flag : flags) EXPECT_FALSE(*flag);
  EXPECT_EQ(gSource, "4");
  EXPECT_EQ(gServerType, 3);
  EXPECT_EQ(gDataDictionary, "QuorvaneShared.add");
}

// The text is neither trimmed nor read as a number nor matched by its beginning: "12" is not
// source 1, and " 3" with its leading blank is not source 3.
TEST(Globals, SourceTestsCompareTheWholeText) {
  struct Case {
    const char* source;
    bool is1, is2, is3;
  };
  for (const Case& c : {Case{"1", true, false, false}, Case{"2", false, true, false},
                        Case{"3", false, false, true}, Case{"4", false, false, false},
                        Case{"", false, false, false}, Case{"12", false, false, false},
                        Case{" 3", false, false, false}}) {
    gSource = c.source;
    EXPECT_EQ(SourceIs1(), c.is1) << c.source;
    EXPECT_EQ(SourceIs2(), c.is2) << c.source;
    EXPECT_EQ(SourceIs3(), c.is3) << c.source;
  }
  // Leaves the initial source behind for whatever test runs next in this process.
  ResetGlobals();
}

TEST(Errors, RaiseThrowsTheSystemsOwnClassesWithTheMessage) {
  try {
    RaiseError("Table missing");
    // Reached only when nothing was thrown; without it a RaiseError that simply returned would
    // pass the test.
    FAIL();
  } catch (const EQorvError& e) {
    EXPECT_STREQ(e.what(), "Table missing");
  }
  // A warning is not an error: callers that handle errors let warnings pass.
  try {
    RaiseWarning("Password expires soon");
    FAIL();
  } catch (const EQorvError&) {
    FAIL() << "a warning caught as an error";
  } catch (const EQorvWarning& e) {
    EXPECT_STREQ(e.what(), "Password expires soon");
  }
}

TEST(Errors, TheSilentAbortIsNoRuntimeError) {
  try {
    throw EAbort();
  } catch (const std::runtime_error&) {
    FAIL() << "the silent abort caught as a runtime error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Operation aborted");
  }
}
