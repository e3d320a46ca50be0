// The fax queue table (one record per fax destination): its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> FaxQColumns();

class FaxQ_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "FaxQ_Table"; }
  void DefineFields() override;
  // Sets "key" to site + "-" + addrcode, then posts.
  void PostRec() override;
};
