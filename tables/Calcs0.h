// The calculation codes table (line-count and billing rules of a domain): its columns, indexes and
// the settings of its "Misc" memo.
#pragma once

#include "tables/SettingsDefinitions.h"
#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> CalcsColumns();
std::span<const IndexSpec> CalcsIndexes();
std::span<const SettingSpec> CalcsSettingSpecs();

// The settings the reader takes from the current record's memo, named by their keys.
struct CalcsSettings {
  std::string charexpr;
  std::string lineexpr;
  double LatePenaltyRatePerLine = 0.0;
  double LatePenaltyRatePerReport = 0.0;
  bool NoCalculations = false;

  // Reads every setting, in the fixed order, through a reader of the memo lines.
  template <class Reader>
  void ReadSettings(Reader& r);
};

template <class Reader>
void CalcsSettings::ReadSettings(Reader& r) {
  charexpr = r.SettingStr("charexpr", "");
  lineexpr = r.SettingStr("lineexpr", "");
  LatePenaltyRatePerLine = r.SettingFloat("LatePenaltyRatePerLine", 0.0);
  LatePenaltyRatePerReport = r.SettingFloat("LatePenaltyRatePerReport", 0.0);
  NoCalculations = r.SettingBool("NoCalculations", false);
}

class Calcs_Table : public TZelAdsTable, public CalcsSettings {
public:
  std::string ClassName() const override { return "Calcs_Table"; }
  void DefineFields() override;
  void DefineSettings() override;
  // Reads the settings of the current record's "Misc" memo into the properties.
  void LoadSettings() override;
  // Opens the file "CALCS" in the folder with its indexes.
  void Open(int serverType, const std::string& folder);
};
