// The general dictionaries table (codes of named dictionaries of a site): its columns and indexes
// as data, and its table class.
#include "tables/GenDict0.h"

namespace {

constexpr ColumnSpec kColumns[] = {
    {"GENDICT_ID", 'A', 1, 0, ColumnRule::RecordId},
    {"Domain", 'C', 5},
    {"SITE", 'C', 6},
    {"NAME", 'C', 20},
    {"CODE", 'C', 20},
    {"DESC", 'C', 60},
    {"EXTRA1", 'C', 25},
    {"EXTRA2", 'C', 25},
    {"EXTRA3", 'C', 25},
    {"INACTIVE", 'L', 1},
    {"USEFORMAPPING", 'L', 1},
    {"DateModified", 'T', 8},
};

constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "SITE;NAME;CODE", IndexUnique},
    {"GENDICT_ID", "GENDICT_ID"},
};

} // namespace

std::span<const ColumnSpec> GenDictColumns() { return kColumns; }
std::span<const IndexSpec> GenDictIndexes() { return kIndexes; }

void GenDict_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void GenDict_Table::Open(int serverType, const std::string& folder) {
  PrepareTable(serverType, true, folder, "GenDict", 512);
  DefineIndexes(*this, kIndexes, CurrentSchemaContext());
  OpenTable();
}
