// The cross-reference table of external values and internal codes: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> CrossRefColumns();

class CrossRef_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "CrossRef_Table"; }
  void DefineFields() override;
};
