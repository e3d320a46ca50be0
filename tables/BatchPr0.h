// The print settings table of the batches: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> BatchPrtColumns();

class BatchPrt_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "BatchPrt_Table"; }
  void DefineFields() override;
};
