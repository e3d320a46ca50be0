// The user activity log table: its columns and indexes.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> UserLogColumns();
std::span<const IndexSpec> UserLogIndexes();

class UserLog_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "UserLog_Table"; }
  void DefineFields() override;
  // Opens the file "UserLog" in the folder with its indexes.
  void Open(int serverType, const std::string& folder);
};
