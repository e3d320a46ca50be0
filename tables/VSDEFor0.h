// The speech-SDK export formats table: its columns and indexes.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> VSDEFormatsColumns();
std::span<const IndexSpec> VSDEFormatsIndexes();

class VSDEFormats_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "VSDEFormats_Table"; }
  void DefineFields() override;
  // Opens the file "VSDEFormats" in the folder with its indexes.
  void Open(int serverType, const std::string& folder);
};
