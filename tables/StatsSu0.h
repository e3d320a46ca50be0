// The statistics summary table: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

// Declares the statistics summary table, whose DefineFields builds its field definitions from the
// columns that StatsSumColumns exposes.
std::span<const ColumnSpec> StatsSumColumns();

class StatsSum_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "StatsSum_Table"; }
  void DefineFields() override;
};
