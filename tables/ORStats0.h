// The order and exam statistics table: its columns.
#pragma once

#include "tables/TableSchema.h"

#include <span>

std::span<const ColumnSpec> ORStatsColumns();
