// The miscellaneous data table: its columns as data, and its table class.
#include "tables/MiscDat0.h"

namespace {

constexpr ColumnSpec kColumns[] = {
    {"Source", 'C', 20},
    {"TableName", 'C', 20},
    {"PriKey", 'C', 40},
    {"SecKey", 'C', 40},
    {"Data", 'M', 10},
    {"filedate", 'D', 8},
    {"filetime", 'C', 8},
};

} // namespace

std::span<const ColumnSpec> MiscDataColumns() { return kColumns; }

void MiscData_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}
