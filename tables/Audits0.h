// The quality-assurance audit results table: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> AuditsColumns();

class Audits_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "Audits_Table"; }
  void DefineFields() override;
};
