// The cross-reference table of external values and internal codes: its columns as data, and its
// table class.
#include "tables/CrossRe0.h"

namespace {

constexpr ColumnSpec kColumns[] = {
    {"Site", 'C', 6},
    {"Tablename", 'C', 10},
    {"ExtValue", 'C', 80},
    {"IntValue", 'C', 25},
    {"Desc", 'C', 40},
    {"SeqNoLen", 'N', 3},
    {"LastSeqNo", 'C', 12},
    {"Misc", 'M', 10},
    {"FileDate", 'D', 8},
    {"FileTime", 'C', 8},
};

} // namespace

std::span<const ColumnSpec> CrossRefColumns() { return kColumns; }

void CrossRef_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}
