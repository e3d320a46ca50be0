// The miscellaneous data table: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

// Offers the miscellaneous data columns as a span and through a table class that defines its
// fields.
std::span<const ColumnSpec> MiscDataColumns();

class MiscData_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "MiscData_Table"; }
  void DefineFields() override;
};
