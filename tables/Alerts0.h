// The alert definitions table: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

// Offers the alert columns without a table object, beside the table class that defines its fields
// from them.
std::span<const ColumnSpec> AlertsColumns();

class Alerts_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "Alerts_Table"; }
  void DefineFields() override;
};
