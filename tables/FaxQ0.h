// The fax queue table (one record per fax destination): its columns.
#pragma once

#include "tables/TableSchema.h"

#include <span>

std::span<const ColumnSpec> FaxQColumns();
