// The servers table (one record per server machine of the installation): its columns and indexes.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> ServersColumns();
std::span<const IndexSpec> ServersIndexes();

class Servers_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "Servers_Table"; }
  void DefineFields() override;
  // Opens the file "SERVERS" in the folder with its indexes.
  void Open(int serverType, const std::string& folder);
};
