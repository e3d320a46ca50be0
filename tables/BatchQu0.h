// The print batch queue table: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> BatchQueColumns();

class BatchQue_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "BatchQue_Table"; }
  void DefineFields() override;
};
