// The work pools table: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

// Declares a table class whose DefineFields override sets up its columns, also offered as a
// read-only span.
std::span<const ColumnSpec> WorkPoolColumns();

class WorkPool_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "WorkPool_Table"; }
  void DefineFields() override;
};
