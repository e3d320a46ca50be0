// The cross-reference table of external values and internal codes: its columns.
#pragma once

#include "tables/TableSchema.h"

#include <span>

std::span<const ColumnSpec> CrossRefColumns();
