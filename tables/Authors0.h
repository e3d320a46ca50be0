// The dictating authors table: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

// Offers the author columns without a table object, beside the table class that defines its fields
// from them.
std::span<const ColumnSpec> AuthorsColumns();

class Authors_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "Authors_Table"; }
  void DefineFields() override;
};
