// The fax details table (reports of a fax destination): its columns.
#pragma once

#include "tables/TableSchema.h"

#include <span>

std::span<const ColumnSpec> FaxDtlColumns();
