// The fax details table (reports of a fax destination): its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> FaxDtlColumns();

class FaxDtl_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "FaxDtl_Table"; }
  void DefineFields() override;
  // Sets "key" to site + "-" + addrcode, then posts.
  void PostRec() override;
};
