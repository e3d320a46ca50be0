// The scheduled jobs table of the server programs: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> JobCtrlColumns();

class JobCtrl_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "JobCtrl_Table"; }
  void DefineFields() override;
};
