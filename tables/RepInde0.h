// The report index table used for work lists: its columns and indexes.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> RepIndexColumns();
std::span<const IndexSpec> RepIndexIndexes();

class RepIndex_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "RepIndex_Table"; }
  void DefineFields() override;
  // Opens "RepIndex" (index page size 2048); the private copy of a local client is encrypted.
  void Open(int serverType, const std::string& folder);
};
