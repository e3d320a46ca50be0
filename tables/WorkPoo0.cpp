// The work pools table: its columns as data, and its table class.
#include "tables/WorkPoo0.h"

namespace {

constexpr ColumnSpec kColumns[] = {
    {"Domain", 'C', 5},
    {"Site", 'C', 6},
    {"Type", 'C', 8},
    {"WorkPool", 'C', 20},
    {"Inactive", 'L', 1},
    {"Desc", 'C', 50},
    {"Filters", 'M', 10},
    {"Misc", 'M', 10},
};

} // namespace

std::span<const ColumnSpec> WorkPoolColumns() { return kColumns; }

void WorkPool_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}
