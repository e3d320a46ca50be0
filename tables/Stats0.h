// The report statistics table: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> StatsColumns();

class Stats_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "Stats_Table"; }
  void DefineFields() override;
  // An archive table also carries the column ArchiveDate.
  bool Archive = false;
};
