// The patient index table: its columns and indexes.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> MPIColumns();
std::span<const IndexSpec> MPIIndexes();

class MPI_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "MPI_Table"; }
  void DefineFields() override;
  // The site's patient index (index page size 2048): an empty folder is the site folder of the
  // "MPISite" override; with a Source code other than "1" over the database connection.
  void OpenAtSite(int serverType, const std::string& folder);
  // The private copy (index page size 512), encrypted in the user-files folder of a local client.
  void OpenPrivate(int serverType, const std::string& folder);
};
