// The speech-recognition vendors table: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

// Declares a table class over TZelAdsTable that overrides DefineFields, with its column list
// offered separately as a read-only span.
std::span<const ColumnSpec> VRVendorColumns();

class VRVendor_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "VRVendor_Table"; }
  void DefineFields() override;
};
