// The table of users currently signed in: its columns and indexes as data, and its table class.
#include "tables/Current0.h"

namespace {

// Describes the signed-in users as constant arrays, which the free functions return as they are
// and the table class uses in two steps: DefineFields for the columns, and Open for the indexes
// and the file.
constexpr ColumnSpec kColumns[] = {
    {"CurrentUsers_ID", 'A', 1},
    {"Scribe", 'C', 10},
    {"LoginID", 'C', 20},
    {"Site", 'C', 6},
    {"Name", 'C', 40},
    {"Application", 'C', 15},
    {"ComputerName", 'C', 20},
    {"LoginTime", 'T', 8},
    {"LoggedIn", 'L', 1},
};

// PRIMARY has no unique mark, so the index does not rule out two rows for the same Scribe,
// computer and application. The last index is named CurrentUsersID, without the underscore of its
// column.
constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "Scribe;ComputerName;Application"},
    {"LoginTime", "LoginTime"},
    {"LoginID", "LoginID"},
    {"CurrentUsersID", "CurrentUsers_ID"},
};

} // namespace

std::span<const ColumnSpec> CurrentUsersColumns() { return kColumns; }
std::span<const IndexSpec> CurrentUsersIndexes() { return kIndexes; }

void CurrentUsers_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void CurrentUsers_Table::Open(int serverType, const std::string& folder) {
  PrepareTable(serverType, true, folder, "CurrentUsers", 512);
  // Has to precede OpenTable, which opens the file with the indexes defined by then.
  DefineIndexes(*this, kIndexes, CurrentSchemaContext());
  OpenTable();
}
