// The user groups table (access rights and password rules): its columns, indexes and the settings
// of its "Misc" memo.
#pragma once

#include "tables/SettingsDefinitions.h"
#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> UserGrpColumns();
std::span<const IndexSpec> UserGrpIndexes();
std::span<const SettingSpec> UserGrpSettingSpecs();

// The settings the reader takes from the current record's memo, named by their keys.
struct UserGrpSettings {
  std::string VoiceSearchFilter;
  std::string ReportSearchFilter;
  std::string EditDocumentExpr;
  std::string EditReportDataExpr;
  std::string ReportAccessExpr;
  std::string FeedBackExpr;
  std::string UserTypesFilter;
  std::string DefaultDashboard;
  bool NoCOMRegistration = false;
  bool SpellCheckWP = false;
  bool ShowProtectedTextAsBlack = false;
  bool FeedBackRequired = false;
  bool DisablePreviewExport = false;
  bool AllowSinglePassword = false;
  bool AllowMultipleInstances = false;

  // Reads every setting, in the fixed order, through a reader of the memo lines.
  template <class Reader>
  void ReadSettings(Reader& r);
};

template <class Reader>
void UserGrpSettings::ReadSettings(Reader& r) {
  VoiceSearchFilter = r.SettingStr("VoiceSearchFilter", "");
  ReportSearchFilter = r.SettingStr("ReportSearchFilter", "");
  EditDocumentExpr = r.SettingStr("EditDocumentExpr", "");
  EditReportDataExpr = r.SettingStr("EditReportDataExpr", "");
  ReportAccessExpr = r.SettingStr("ReportAccessExpr", "");
  FeedBackExpr = r.SettingStr("FeedBackExpr", "");
  UserTypesFilter = r.SettingStr("UserTypesFilter", "");
  DefaultDashboard = r.SettingStr("DefaultDashboard", "");
  NoCOMRegistration = r.SettingBool("NoCOMRegistration", false);
  SpellCheckWP = r.SettingBool("SpellCheckWP", false);
  ShowProtectedTextAsBlack = r.SettingBool("ShowProtectedTextAsBlack", false);
  FeedBackRequired = r.SettingBool("FeedBackRequired", false);
  DisablePreviewExport = r.SettingBool("DisablePreviewExport", false);
  AllowSinglePassword = r.SettingBool("AllowSinglePassword", false);
  AllowMultipleInstances = r.SettingBool("AllowMultipleInstances", false);
}

class UserGrp_Table : public TZelAdsTable, public UserGrpSettings {
public:
  std::string ClassName() const override { return "UserGrp_Table"; }
  void DefineFields() override;
  void DefineSettings() override;
  // Reads the settings of the current record's "Misc" memo into the properties.
  void LoadSettings() override;
  // Opens the file "UserGrp" in the folder with its indexes.
  void Open(int serverType, const std::string& folder);
};
