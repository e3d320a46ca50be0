// The work-flow routing rules table: its columns and indexes as data, and its table class.
#include "tables/WorkFlo0.h"

namespace {

// Holds the columns and indexes as constant arrays, shared by the span functions and the table
// class. DefineFields replaces the field list from the columns, while Open prepares the table,
// adds the indexes and opens it last.
constexpr ColumnSpec kColumns[] = {
    {"WORKFLOW_ID", 'A', 1, 0, ColumnRule::RecordId},
    {"Domain", 'C', 5},
    {"Site", 'C', 6},
    {"Priority", 'N', 10, 3},
    {"Desc", 'C', 60},
    {"Inactive", 'L', 1},
    {"Status", 'C', 2},
    {"Status2", 'C', 2},
    {"Status3", 'C', 2},
    {"AppName", 'C', 15},
    {"RevQueue", 'C', 20},
    {"RepExpr", 'M', 10},
    {"Users1", 'M', 10},
    {"Forms1", 'M', 10},
    {"Doctors1", 'M', 10},
    {"Users2", 'M', 10},
    {"Forms2", 'M', 10},
    {"Doctors2", 'M', 10},
    {"Action", 'C', 20},
    {"NextQueue", 'C', 20},
    {"NextStatus", 'C', 2},
    {"Notes", 'M', 10},
    {"DateModified", 'T', 8},
};

// PRIMARY alone is marked unique: under one domain and site, priorities 1 and 2 can both be kept,
// but a second 1 repeats the key.
constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "DOMAIN;SITE;PRIORITY", IndexUnique},
    {"WORKFLOW_ID", "WORKFLOW_ID"},
};

} // namespace

std::span<const ColumnSpec> WorkFlowColumns() { return kColumns; }
std::span<const IndexSpec> WorkFlowIndexes() { return kIndexes; }

void WorkFlow_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void WorkFlow_Table::Open(int serverType, const std::string& folder) {
  PrepareTable(serverType, true, folder, "WORKFLOW", 512);
  DefineIndexes(*this, kIndexes, CurrentSchemaContext());
  OpenTable();
}
