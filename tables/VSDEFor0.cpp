// The speech-SDK export formats table: its columns and indexes as data, and its table class.
#include "tables/VSDEFor0.h"

namespace {

// Keeps one constant column list and one index list, which the span functions hand out and the
// table class passes to the schema helpers. Open prepares the table, defines its indexes and only
// then opens it.
constexpr ColumnSpec kColumns[] = {
    {"VSDEFormats_ID", 'A', 1, 0, ColumnRule::RecordId},
    {"Site", 'C', 6},
    {"FormCode", 'C', 15},
    {"Doctor", 'C', 10},
    {"XML", 'M', 10},
    {"Inactive", 'L', 1},
    {"DateModified", 'T', 8},
};

constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "Site;FormCode;Doctor"},
    {"Site", "Site"},
    {"FormCode", "FormCode"},
    {"Doctor", "Doctor"},
    {"VSDEFormats_ID", "VSDEFormats_ID"},
};

} // namespace

std::span<const ColumnSpec> VSDEFormatsColumns() { return kColumns; }
std::span<const IndexSpec> VSDEFormatsIndexes() { return kIndexes; }

void VSDEFormats_Table::DefineFields() {
  // Starts from an empty list, so definitions left by an earlier call do not stay.
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void VSDEFormats_Table::Open(int serverType, const std::string& folder) {
  PrepareTable(serverType, true, folder, "VSDEFormats", 512);
  DefineIndexes(*this, kIndexes, CurrentSchemaContext());
  OpenTable();
}
