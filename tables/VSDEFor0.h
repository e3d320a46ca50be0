// The speech-SDK export formats table: its columns and indexes.
#pragma once

#include "tables/TableSchema.h"

#include <span>

std::span<const ColumnSpec> VSDEFormatsColumns();
std::span<const IndexSpec> VSDEFormatsIndexes();
