// The system record table (one record per domain): its columns, indexes and the settings of its
// "Misc" memo.
#pragma once

#include "tables/SettingsDefinitions.h"
#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> SysColumns();
std::span<const IndexSpec> SysIndexes();
std::span<const SettingSpec> SysSettingSpecs();

// Each setting once, in the order of its definition list: S(property, reader, reader's default,
// key, caption, type, length, flag 1, flag 2, offered default, help) for a setting the class reads,
// D(key, ...) for one it only defines, H(heading).
#define QORV_SYS_SETTINGS(S, D, H) \
  S(MaxScribeLength, Int, 4, "MaxScribeLength", "Max user internal ID length", "c", "1", "n", "n", "", "Maximum length of the user internal ID.  Default is 4") \
  S(ZeroFillScribe, Bool, true, "ZeroFillScribe", "Zero-fill internal ID", "b", "1", "n", "Y", "", "Zero-fill the user internal ID when creating new user") \
  S(debug, Bool, false, "debug", "Turn on debugging (ztrans)", "b", "1", "n", "y", "0", "Tells ztrans to create a debug log file by scribe (e.g. c:\\qorv\\999.log)") \
  S(WordSearchWebSite1, Str, "", "WordSearchWebSite1", "WordSearch web site #1", "c", "200", "n", "n", "RxList^https://www.rxlist.com/script/main/srchcont_rxlist.asp?drug=%word%", "Word search web site string.  Syntax:  Desc^URL (Use %Word% to substitute search word)") \
  S(WordSearchWebSite2, Str, "", "WordSearchWebSite2", "WordSearch web site #2", "c", "200", "n", "n", "Google^https://www.google.com/search?hl=en&ie=UTF&oe=UTF&lr=lang_en&q=%word%", "Word search web site string.  Syntax:  Desc^URL (Use %Word% to substitute search word)") \
  S(WordSearchWebSite3, Str, "", "WordSearchWebSite3", "WordSearch web site #3", "c", "200", "n", "n", "", "Word search web site string.  Syntax:  Desc^URL (Use %Word% to substitute search word)") \
  S(WordSearchWebSite4, Str, "", "WordSearchWebSite4", "WordSearch web site #4", "c", "200", "n", "n", "", "Word search web site string.  Syntax:  Desc^URL (Use %Word% to substitute search word)") \
  S(BypassAssignedJobsLogic, Bool, false, "BypassAssignedJobsLogic", "Bypass assigned jobs logic", "b", "1", "n", "y", "", "When requesting voice jobs, bypass the check for assigned jobs and use the \"%scribe%\" technique") \
  S(AllowUserPasswordReset, Bool, false, "AllowUserPasswordReset", "Allow users to reset forgotten passwords", "b", "1", "n", "y", "", "Allow users to reset forgotten passwords") \
  S(UseProtectedReports, Bool, false, "UseProtectedReports", "Use Protected Reports for the MT", "b", "1", "n", "y", "", "This will replace Daily Trans and Trans By Site Summary logs") \
  S(UseNewVoicePlayer, Bool, false, "UseNewVoicePlayer", "Use New Excryption enabled Voice Player", "b", "1", "n", "y", "", "This will load the new Encryption Voice Player") \
  S(StopLoggingVRTrainedScores, Bool, false, "StopLoggingVRTrainedScores", "Do not log POST VR Trained history", "b", "1", "n", "y", "", "This will not record the VR scores in the History field once the Author is trained")

// The settings the reader takes from the current record's memo, named by their keys.
struct SysSettings {
  QORV_SYS_SETTINGS(QORV_SETTING_PROPERTY, QORV_SETTING_SKIP, QORV_SETTING_SKIP)

  // Reads every setting through a reader of the memo lines.
  template <class Reader>
  void ReadSettings(Reader& r) {
    QORV_SYS_SETTINGS(QORV_SETTING_READ, QORV_SETTING_SKIP, QORV_SETTING_SKIP)
  }
};

class Sys_Table : public TZelAdsTable, public SysSettings {
public:
  std::string ClassName() const override { return "Sys_Table"; }
  void DefineFields() override;
  void DefineSettings() override;
  // Reads the settings of the current record's "Misc" memo into the properties.
  void LoadSettings() override;
  // Opens the file "Sys" in the folder with its indexes.
  void Open(int serverType, const std::string& folder);
};
