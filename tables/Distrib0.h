// The distribution queue table: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> DistributeColumns();

class Distribute_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "Distribute_Table"; }
  void DefineFields() override;
  // Posts only a record with a report key and a device code; cancels the edit otherwise.
  void PostRec() override;
  // Deletes the host file of a remote delivery first.
  void DeleteRec() override;
};
