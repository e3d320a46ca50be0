// The table of network connections of the programs of the installation: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> NetMonColumns();

class NetMon_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "NetMon_Table"; }
  void DefineFields() override;
};
