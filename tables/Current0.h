// The table of users currently signed in: its columns and indexes.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> CurrentUsersColumns();
std::span<const IndexSpec> CurrentUsersIndexes();

class CurrentUsers_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "CurrentUsers_Table"; }
  void DefineFields() override;
  // Opens the file "CurrentUsers" in the folder with its indexes.
  void Open(int serverType, const std::string& folder);
};
