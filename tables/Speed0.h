// The speed texts table: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

// Declares the table of speed texts, whose DefineFields builds the field definitions from the
// columns that SpeedColumns exposes.
std::span<const ColumnSpec> SpeedColumns();

class Speed_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "Speed_Table"; }
  void DefineFields() override;
};
