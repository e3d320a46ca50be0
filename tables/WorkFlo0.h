// The work-flow routing rules table: its columns and indexes.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> WorkFlowColumns();
std::span<const IndexSpec> WorkFlowIndexes();

class WorkFlow_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "WorkFlow_Table"; }
  void DefineFields() override;
  // Opens the file "WORKFLOW" in the folder with its indexes.
  void Open(int serverType, const std::string& folder);
};
