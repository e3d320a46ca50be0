// The report backup files table: its columns and indexes.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> BackupColumns();
std::span<const IndexSpec> BackupIndexes();

class Backup_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "Backup_Table"; }
  void DefineFields() override;
  // Opens the file "Backup" in the folder with its indexes.
  void Open(int serverType, const std::string& folder);
};
