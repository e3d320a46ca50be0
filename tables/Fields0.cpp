// The report-data fields table (one record per data-entry field of a domain): its columns and
// indexes as data, and its table class.
#include "tables/Fields0.h"

namespace {

// Describes the data-entry fields table as two constant arrays, one of columns and one of indexes,
// and opens the table with them. DefineFields turns the columns into field definitions, and Open
// adds the indexes between preparing and opening the table. The free functions give read-only
// access to the same arrays.
constexpr ColumnSpec kColumns[] = {
    {"FIELDS_ID", 'A', 1, 0, ColumnRule::RecordId},
    {"DOMAIN", 'C', 5},
    {"SITE", 'C', 6},
    {"NAME", 'C', 15},
    {"INACTIVE", 'L', 1},
    {"CTRLTYPE", 'C', 1},
    {"DBFIELD", 'C', 10},
    {"LENGTH", 'N', 4},
    {"PROMPT", 'C', 50},
    {"MASK", 'C', 25},
    {"REQUIRED", 'L', 1},
    {"EDITCHECK", 'C', 15},
    {"FORMATTING", 'C', 20},
    {"LOOKUPTBL", 'C', 10},
    {"GENDICT", 'C', 10},
    {"DEFAULT", 'C', 50},
    {"UPPERCASE", 'L', 1},
    {"SHOWDESC", 'L', 1},
    {"NOCOUNT", 'L', 1},
    {"AutoLook", 'L', 1},
    {"AllowFree", 'L', 1},
    {"MPIField", 'C', 10},
    {"Misc", 'C', 10},
    {"UnknownVal", 'C', 20},
    {"OrderField", 'C', 10},
    {"DictField", 'C', 10},
    {"LookIndex", 'C', 15},
    {"LookFilter", 'C', 200},
    {"FilterMsg", 'C', 60},
    {"AutoPopNA", 'L', 1},
    {"Override", 'C', 10},
    {"MapFilter", 'C', 200},
    {"StringExpr", 'C', 100},
    {"Protect", 'L', 1},
    {"Hint", 'C', 100},
    {"Prefix", 'C', 5},
    {"Suffix", 'C', 5},
    {"DateModified", 'T', 8},
};

// The unique key is DOMAIN with NAME. SITE is not part of it, so two sites of one domain cannot
// each have a record for the same field name.
constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "DOMAIN;NAME", IndexUnique},
    {"SITE", "SITE"},
    {"FIELDS_ID", "FIELDS_ID"},
};

} // namespace

std::span<const ColumnSpec> FieldsColumns() { return kColumns; }
std::span<const IndexSpec> FieldsIndexes() { return kIndexes; }

void Fields_Table::DefineFields() {
  // Emptied first, so the list is built anew on each call.
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void Fields_Table::Open(int serverType, const std::string& folder) {
  PrepareTable(serverType, true, folder, "Fields", 512);
  // Comes before OpenTable, so the index definitions are in place when the table is opened.
  DefineIndexes(*this, kIndexes, CurrentSchemaContext());
  OpenTable();
}
