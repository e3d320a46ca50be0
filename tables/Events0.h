// The table of the last run of a program per site: its columns.
#pragma once

#include "tables/TableSchema.h"

#include <span>

std::span<const ColumnSpec> EventsColumns();
