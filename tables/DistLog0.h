// The distribution log table: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

// Declares a table class that supplies only its name and field definitions and inherits the rest
// from TZelAdsTable.
std::span<const ColumnSpec> DistLogColumns();

class DistLog_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "DistLog_Table"; }
  void DefineFields() override;
};
