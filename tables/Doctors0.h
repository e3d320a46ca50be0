// The doctors table: its columns, indexes and the settings of its "Misc" memo.
#pragma once

#include "tables/SettingsDefinitions.h"
#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> DoctorsColumns();
std::span<const IndexSpec> DoctorsIndexes();
std::span<const SettingSpec> DoctorsSettingSpecs();

// The settings the reader takes from the current record's memo, named by their keys.
struct DoctorsSettings {
  int Epicare = 0;
  std::string DictationMethod;
  bool DictatingNotAllowed = false;
  bool AttendingNotAllowed = false;
  bool AttendingRequired = false;
  std::string ProviderReviewFilter;
  std::string SonavelSiteOverride;
  std::string SonavelWorkType = "0";
  bool RerouteORVEX = false;

  // Reads every setting, in the fixed order, through a reader of the memo lines.
  template <class Reader>
  void ReadSettings(Reader& r);
};

template <class Reader>
void DoctorsSettings::ReadSettings(Reader& r) {
  Epicare = r.SettingInt("Epicare", 0);
  DictationMethod = r.SettingStr("DictationMethod", "");
  DictatingNotAllowed = r.SettingBool("DictatingNotAllowed", false);
  AttendingNotAllowed = r.SettingBool("AttendingNotAllowed", false);
  AttendingRequired = r.SettingBool("AttendingRequired", false);
  ProviderReviewFilter = r.SettingStr("ProviderReviewFilter", "");
  SonavelSiteOverride = r.SettingStr("SonavelSiteOverride", "");
  SonavelWorkType = r.SettingStr("SonavelWorkType", "0");
  RerouteORVEX = r.SettingBool("RerouteORVEX", false);
}

class Doctors_Table : public TZelAdsTable, public DoctorsSettings {
public:
  std::string ClassName() const override { return "Doctors_Table"; }
  void DefineFields() override;
  void DefineSettings() override;
  // Reads the settings of the current record's "Misc" memo into the properties.
  void LoadSettings() override;
  // Opens the file "Doctors" in the folder with its indexes.
  void Open(int serverType, const std::string& folder);
};
