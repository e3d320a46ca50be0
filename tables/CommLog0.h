// The communication log table: its columns and indexes.
#pragma once

#include "tables/TableSchema.h"

#include <span>

std::span<const ColumnSpec> CommLogColumns();
// The index of the client applications' own log file.
std::span<const IndexSpec> CommLogClientIndexes();
