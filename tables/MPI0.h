// The patient index table: its columns and indexes.
#pragma once

#include "tables/TableSchema.h"

#include <span>

std::span<const ColumnSpec> MPIColumns();
std::span<const IndexSpec> MPIIndexes();
