// The report-data fields table (one record per data-entry field of a domain): its columns and
// indexes.
#pragma once

#include "tables/TableSchema.h"

#include <span>

std::span<const ColumnSpec> FieldsColumns();
std::span<const IndexSpec> FieldsIndexes();
