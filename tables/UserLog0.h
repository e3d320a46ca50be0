// The user activity log table: its columns and indexes.
#pragma once

#include "tables/TableSchema.h"

#include <span>

std::span<const ColumnSpec> UserLogColumns();
std::span<const IndexSpec> UserLogIndexes();
