// The catalogue of every table class: its name, module and schema data, for the code that
// walks all tables (the data module, structure checks).
#pragma once

#include "tables/TableSchema.h"

#include <span>

struct CatalogueEntry {
  const char* className;   // "Sys_Table"
  const char* moduleName;  // "Sys0"
  std::span<const ColumnSpec> columns;
  std::span<const IndexSpec> indexes;  // the indexes of its open operation; empty when it has none
};

// The 54 table classes, in the order of their one list (tables/TableClasses.h).
std::span<const CatalogueEntry> TableCatalogue();
// The entry of a class ("Sys_Table"); nullptr when there is none.
const CatalogueEntry* FindCatalogueEntry(const char* className);
