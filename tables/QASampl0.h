// The quality-assurance samples table: its columns.
#pragma once

#include "tables/TableSchema.h"

#include <span>

std::span<const ColumnSpec> QASamplesColumns();
