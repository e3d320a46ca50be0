// The order and exam statistics table: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> ORStatsColumns();

class ORStats_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "ORStats_Table"; }
  void DefineFields() override;
};
