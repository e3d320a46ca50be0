// The table of the last run of a program per site: its columns as data, and its table class.
#include "tables/Events0.h"

namespace {

constexpr ColumnSpec kColumns[] = {
    {"Program", 'C', 20},
    {"Site", 'C', 10},
    {"LastDate", 'D', 8},
    {"LastTime", 'C', 8},
};

} // namespace

std::span<const ColumnSpec> EventsColumns() { return kColumns; }

void Events_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}
