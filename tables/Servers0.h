// The servers table (one record per server machine of the installation): its columns and indexes.
#pragma once

#include "tables/TableSchema.h"

#include <span>

std::span<const ColumnSpec> ServersColumns();
std::span<const IndexSpec> ServersIndexes();
