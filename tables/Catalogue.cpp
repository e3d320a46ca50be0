// The catalogue of every table class.
#include "tables/Catalogue.h"

#include "tables/TableClasses.h"

#include <cstring>

// Builds the catalogue on the first call by expanding the class list, so Sys with module Sys0
// becomes "Sys_Table", "Sys0" and the result of SysColumns(). The array is static, so views and
// entry pointers stay valid afterwards.
std::span<const CatalogueEntry> TableCatalogue() {
  static const CatalogueEntry entries[] = {
#define QORV_CATALOGUE_ENTRY(Name, Module, DataSource, Indexes) \
  {#Name "_Table", #Module, Name##Columns(), Indexes},
      QORV_TABLE_CLASSES(QORV_CATALOGUE_ENTRY)
#undef QORV_CATALOGUE_ENTRY
  };
  return entries;
}

const CatalogueEntry* FindCatalogueEntry(const char* className) {
  // The comparison is exact, so "sys_table" finds nothing, and className must not be null.
  for (const CatalogueEntry& e : TableCatalogue())
    if (std::strcmp(e.className, className) == 0) return &e;
  return nullptr;
}
