// The report index table used for work lists: its columns and indexes.
#pragma once

#include "tables/TableSchema.h"

#include <span>

std::span<const ColumnSpec> RepIndexColumns();
std::span<const IndexSpec> RepIndexIndexes();
