// The table of users currently signed in: its columns and indexes.
#pragma once

#include "tables/TableSchema.h"

#include <span>

std::span<const ColumnSpec> CurrentUsersColumns();
std::span<const IndexSpec> CurrentUsersIndexes();
