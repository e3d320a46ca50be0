// The general dictionaries table (codes of named dictionaries of a site): its columns and indexes.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> GenDictColumns();
std::span<const IndexSpec> GenDictIndexes();

class GenDict_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "GenDict_Table"; }
  void DefineFields() override;
  // Opens the file "GenDict" in the folder with its indexes.
  void Open(int serverType, const std::string& folder);
};
