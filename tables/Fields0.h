// The report-data fields table (one record per data-entry field of a domain): its columns and
// indexes.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> FieldsColumns();
std::span<const IndexSpec> FieldsIndexes();

class Fields_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "Fields_Table"; }
  void DefineFields() override;
  // Opens the file "Fields" in the folder with its indexes.
  void Open(int serverType, const std::string& folder);
};
