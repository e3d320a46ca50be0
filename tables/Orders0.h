// The orders table: its columns and indexes.
#pragma once

#include "tables/TableSchema.h"

#include <span>

std::span<const ColumnSpec> OrdersColumns();
std::span<const IndexSpec> OrdersIndexes();
