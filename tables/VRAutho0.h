// The speech-recognition author enrolment table: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> VRAuthorsColumns();

class VRAuthors_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "VRAuthors_Table"; }
  void DefineFields() override;
};
