// The quality-assurance audit results table: its columns.
#pragma once

#include "tables/TableSchema.h"

#include <span>

std::span<const ColumnSpec> AuditsColumns();
