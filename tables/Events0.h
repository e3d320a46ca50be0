// The table of the last run of a program per site: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> EventsColumns();

class Events_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "Events_Table"; }
  void DefineFields() override;
};
