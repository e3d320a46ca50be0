// The print settings table of the batches: its columns.
#pragma once

#include "tables/TableSchema.h"

#include <span>

std::span<const ColumnSpec> BatchPrtColumns();
