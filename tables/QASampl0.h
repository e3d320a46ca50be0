// The quality-assurance samples table: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

// Makes the sample columns available without a table object, and through a class that defines its
// fields.
std::span<const ColumnSpec> QASamplesColumns();

class QASamples_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "QASamples_Table"; }
  void DefineFields() override;
};
