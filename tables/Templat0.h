// The text templates table: its columns and indexes.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> TemplateColumns();
std::span<const IndexSpec> TemplateIndexes();

class Template_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "Template_Table"; }
  void DefineFields() override;
  // Opens the file "Template" in the folder with its indexes.
  void Open(int serverType, const std::string& folder);
};
