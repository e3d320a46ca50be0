// The text templates table: its columns and indexes.
#pragma once

#include "tables/TableSchema.h"

#include <span>

std::span<const ColumnSpec> TemplateColumns();
std::span<const IndexSpec> TemplateIndexes();
