// The report backup files table: its columns and indexes.
#pragma once

#include "tables/TableSchema.h"

#include <span>

std::span<const ColumnSpec> BackupColumns();
std::span<const IndexSpec> BackupIndexes();
