// The communication log table: its columns and indexes.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> CommLogColumns();
// The index of the client applications' own log file.
std::span<const IndexSpec> CommLogClientIndexes();

class CommLog_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "CommLog_Table"; }
  void DefineFields() override;
  // Opens the log file of the given name; remote opens it over the database connection. Only the
  // client applications' own file "LOG" gets an index, a structure check and encryption.
  void Open(int serverType, const std::string& folder, bool remote, const std::string& fileName);
};
