// The reports table (also the table of deleted reports): its columns and indexes.
#pragma once

#include "tables/TableSchema.h"

#include <span>

std::span<const ColumnSpec> ReportsColumns();
// Indexes of the file "REPORTS" and of the file "DELETED".
std::span<const IndexSpec> ReportsIndexes();
std::span<const IndexSpec> DeletedReportsIndexes();
