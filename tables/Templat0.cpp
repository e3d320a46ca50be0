// The text templates table: its columns and indexes as data, and its table class.
#include "tables/Templat0.h"

namespace {

// Describes the text templates table as two constant arrays and feeds them to the base class.
// DefineFields turns the columns into field definitions, and Open prepares the table, adds the
// indexes and then opens it. Only TEMPLATE_ID depends on the installation: Integer of length 8
// when the Source code is "3", otherwise auto-increment of length 1.
constexpr ColumnSpec kColumns[] = {
    {"TEMPLATE_ID", 'A', 1, 0, ColumnRule::RecordId},
    {"Domain", 'C', 5},
    {"SITE", 'C', 6},
    {"CODE", 'C', 25},
    {"GROUP", 'C', 15},
    {"DESC", 'C', 60},
    {"KeepFormat", 'L', 1},
    {"ClearFirst", 'L', 1},
    {"TEXT", 'M', 10},
    {"XMLText", 'B', 10},
    {"VSDKText", 'M', 10},
    {"ConcordText", 'M', 10},
    {"VSDKBoolean1", 'L', 1},
    {"VSDKString1", 'C', 20},
    {"VSDKString2", 'C', 20},
    {"VSDKString3", 'C', 20},
    {"VSDKString4", 'C', 20},
    {"VSDKSpokenAs", 'C', 150},
    {"Inactive", 'L', 1},
    {"UserModified", 'C', 10},
    {"DateModified", 'T', 8},
};

// PRIMARY is unique on the pair, so one CODE may recur under different TEMPLATE_ID values.
constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "TEMPLATE_ID;CODE", IndexUnique},
    {"CODE", "SITE;CODE"},
    {"GROUP", "SITE;GROUP;CODE"},
    {"TEMPLATE_ID", "TEMPLATE_ID"},
};

} // namespace

std::span<const ColumnSpec> TemplateColumns() { return kColumns; }
std::span<const IndexSpec> TemplateIndexes() { return kIndexes; }

void Template_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void Template_Table::Open(int serverType, const std::string& folder) {
  PrepareTable(serverType, true, folder, "Template", 512);
  DefineIndexes(*this, kIndexes, CurrentSchemaContext());
  OpenTable();
}
