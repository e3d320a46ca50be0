// The general dictionaries table (codes of named dictionaries of a site): its columns and indexes.
#pragma once

#include "tables/TableSchema.h"

#include <span>

std::span<const ColumnSpec> GenDictColumns();
std::span<const IndexSpec> GenDictIndexes();
