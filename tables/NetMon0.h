// The table of network connections of the programs of the installation: its columns.
#pragma once

#include "tables/TableSchema.h"

#include <span>

std::span<const ColumnSpec> NetMonColumns();
