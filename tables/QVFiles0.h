// The table of program files distributed to workstations: its columns.
#pragma once

#include "tables/TableSchema.h"

#include <span>

std::span<const ColumnSpec> QVFilesColumns();
