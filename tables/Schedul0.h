// The appointments table: its columns and indexes.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> ScheduleColumns();
std::span<const IndexSpec> ScheduleIndexes();

class Schedule_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "Schedule_Table"; }
  void DefineFields() override;
  // Opens the file "Schedule" in the folder with its indexes.
  void Open(int serverType, const std::string& folder);
};
