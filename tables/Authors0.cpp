// The dictating authors table: its columns as data, and its table class.
#include "tables/Authors0.h"

namespace {

constexpr ColumnSpec kColumns[] = {
    {"SITE", 'C', 6},
    {"AUTHORID", 'C', 10},
    {"CODE", 'C', 10},
    {"LAST", 'C', 40},
    {"NAME", 'C', 40},
    {"WORKTYPE", 'C', 15},
    {"ASKSITE", 'L', 1},
    {"SITES", 'M', 10},
    {"INACTIVE", 'L', 1},
    {"FOLDERS", 'M', 10},
};

} // namespace

std::span<const ColumnSpec> AuthorsColumns() { return kColumns; }

void Authors_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}
