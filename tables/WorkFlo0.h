// The work-flow routing rules table: its columns and indexes.
#pragma once

#include "tables/TableSchema.h"

#include <span>

std::span<const ColumnSpec> WorkFlowColumns();
std::span<const IndexSpec> WorkFlowIndexes();
