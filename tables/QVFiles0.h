// The table of program files distributed to workstations: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> QVFilesColumns();

class QVFiles_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "QVFiles_Table"; }
  void DefineFields() override;
};
