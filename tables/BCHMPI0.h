// The batch patient import table: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> BCHMPIColumns();

class BCHMPI_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "BCHMPI_Table"; }
  void DefineFields() override;
};
