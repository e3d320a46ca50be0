// The report comparison list table: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> RepCompColumns();

class RepComp_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "RepComp_Table"; }
  void DefineFields() override;
};
