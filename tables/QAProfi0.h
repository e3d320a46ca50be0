// The quality-assurance sampling profiles table: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> QAProfilesColumns();

class QAProfiles_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "QAProfiles_Table"; }
  void DefineFields() override;
};
