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

// Each setting once, in the order of its definition list: S(property, reader, reader's default,
// key, caption, type, length, flag 1, flag 2, offered default, help) for a setting the class reads,
// D(key, ...) for one it only defines, H(heading).
#define QORV_CALCS_SETTINGS(S, D, H) \
  S(charexpr, Str, "", "charexpr", "Expression for characters", "c", "150", "n", "y", "", "Numeric expression for counting characters") \
  S(lineexpr, Str, "", "lineexpr", "Expression for lines", "c", "150", "n", "y", "", "Numeric expression for counting lines") \
  S(LatePenaltyRatePerLine, Float, 0.0, "LatePenaltyRatePerLine", "Late penalty rate per line", "c", "7", "n", "y", "0.0", "Late penalty rate per line") \
  S(LatePenaltyRatePerReport, Float, 0.0, "LatePenaltyRatePerReport", "Late penalty rate per report", "c", "7", "n", "y", "0.0", "Late penalty rate per report") \
  S(NoCalculations, Bool, false, "NoCalculations", "No calculations", "b", "1", "n", "y", "0", "Do not do any calculations")

// The settings the reader takes from the current record's memo, named by their keys.
struct CalcsSettings {
  QORV_CALCS_SETTINGS(QORV_SETTING_PROPERTY, QORV_SETTING_SKIP, QORV_SETTING_SKIP)

  // Reads every setting through a reader of the memo lines.
  template <class Reader>
  void ReadSettings(Reader& r) {
    QORV_CALCS_SETTINGS(QORV_SETTING_READ, QORV_SETTING_SKIP, QORV_SETTING_SKIP)
  }
};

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
