// The management report catalogue table: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> ReptCatColumns();

class ReptCat_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "ReptCat_Table"; }
  void DefineFields() override;
};
