// The orders table: its columns and indexes.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> OrdersColumns();
std::span<const IndexSpec> OrdersIndexes();

class Orders_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "Orders_Table"; }
  void DefineFields() override;
  // Opens the file "Orders" in the folder with its indexes.
  void Open(int serverType, const std::string& folder);
};
