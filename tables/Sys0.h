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

// The settings the reader takes from the current record's memo, named by their keys.
struct SysSettings {
  bool debug = false;
  std::string WordSearchWebSite1;
  std::string WordSearchWebSite2;
  std::string WordSearchWebSite3;
  std::string WordSearchWebSite4;
  int MaxScribeLength = 4;
  bool ZeroFillScribe = true;
  bool BypassAssignedJobsLogic = false;
  bool AllowUserPasswordReset = false;
  bool UseProtectedReports = false;
  bool UseNewVoicePlayer = false;
  bool StopLoggingVRTrainedScores = false;

  // Reads every setting, in the fixed order, through a reader of the memo lines.
  template <class Reader>
  void ReadSettings(Reader& r);
};

template <class Reader>
void SysSettings::ReadSettings(Reader& r) {
  debug = r.SettingBool("debug", false);
  WordSearchWebSite1 = r.SettingStr("WordSearchWebSite1", "");
  WordSearchWebSite2 = r.SettingStr("WordSearchWebSite2", "");
  WordSearchWebSite3 = r.SettingStr("WordSearchWebSite3", "");
  WordSearchWebSite4 = r.SettingStr("WordSearchWebSite4", "");
  MaxScribeLength = r.SettingInt("MaxScribeLength", 4);
  ZeroFillScribe = r.SettingBool("ZeroFillScribe", true);
  BypassAssignedJobsLogic = r.SettingBool("BypassAssignedJobsLogic", false);
  AllowUserPasswordReset = r.SettingBool("AllowUserPasswordReset", false);
  UseProtectedReports = r.SettingBool("UseProtectedReports", false);
  UseNewVoicePlayer = r.SettingBool("UseNewVoicePlayer", false);
  StopLoggingVRTrainedScores = r.SettingBool("StopLoggingVRTrainedScores", false);
}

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
