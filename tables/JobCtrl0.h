// The scheduled jobs table of the server programs: its columns.
#pragma once

#include "tables/TableSchema.h"

#include <span>

std::span<const ColumnSpec> JobCtrlColumns();
