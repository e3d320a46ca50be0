// The appointments table: its columns and indexes.
#pragma once

#include "tables/TableSchema.h"

#include <span>

std::span<const ColumnSpec> ScheduleColumns();
std::span<const IndexSpec> ScheduleIndexes();
