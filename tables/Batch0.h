// The print batch definitions table: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> BatchColumns();

class Batch_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "Batch_Table"; }
  void DefineFields() override;
};
