// The user accounts table: its columns, indexes and the settings of its "Misc" memo.
#pragma once

#include "tables/SettingsDefinitions.h"
#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> UsersColumns();
std::span<const IndexSpec> UsersIndexes();
std::span<const SettingSpec> UsersSettingSpecs();

// The settings the reader takes from the current record's memo, named by their keys.
struct UsersSettings {
  bool NoAdsInternet = false;
  std::string VoiceSearchFilter;
  std::string ReportSearchFilter;
  std::string EditDocumentExpr;
  std::string EditReportDataExpr;
  std::string ReportAccessExpr;
  std::string FeedBackExpr;
  bool FeedBackRequired = false;
  bool UseNewVoicePlayerUser = false;

  // Reads every setting, in the fixed order, through a reader of the memo lines.
  template <class Reader>
  void ReadSettings(Reader& r);
};

template <class Reader>
void UsersSettings::ReadSettings(Reader& r) {
  NoAdsInternet = r.SettingBool("NoAdsInternet", false);
  VoiceSearchFilter = r.SettingStr("VoiceSearchFilter", "");
  ReportSearchFilter = r.SettingStr("ReportSearchFilter", "");
  EditDocumentExpr = r.SettingStr("EditDocumentExpr", "");
  EditReportDataExpr = r.SettingStr("EditReportDataExpr", "");
  ReportAccessExpr = r.SettingStr("ReportAccessExpr", "");
  FeedBackExpr = r.SettingStr("FeedBackExpr", "");
  FeedBackRequired = r.SettingBool("FeedBackRequired", false);
  UseNewVoicePlayerUser = r.SettingBool("UseNewVoicePlayerUser", false);
}

class Users_Table : public TZelAdsTable, public UsersSettings {
public:
  std::string ClassName() const override { return "Users_Table"; }
  void DefineFields() override;
  void DefineSettings() override;
  // Reads the settings of the current record's "Misc" memo into the properties.
  void LoadSettings() override;
  // Opens the file "Users" in the folder with its indexes.
  void Open(int serverType, const std::string& folder);
};
