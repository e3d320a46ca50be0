// The speed texts table: its columns as data, and its table class.
#include "tables/Speed0.h"

namespace {

constexpr ColumnSpec kColumns[] = {
    {"Abbrev", 'C', 15},
    {"Group", 'C', 15},
    {"ShortText", 'C', 60},
    {"KeepFormat", 'L', 1},
    {"Text", 'M', 10},
    {"XMLText", 'B', 10},
};

} // namespace

std::span<const ColumnSpec> SpeedColumns() { return kColumns; }

void Speed_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}
