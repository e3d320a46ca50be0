// The alert definitions table: its columns as data, and its table class.
#include "tables/Alerts0.h"

namespace {

// Keeps the alert columns in one constant array that serves both the free function, for callers
// without a table object, and DefineFields, which rebuilds the field list of a table from it. The
// anonymous namespace lets the other table sources use the name kColumns for their own arrays.
constexpr ColumnSpec kColumns[] = {
    {"ALERTID", 'C', 20},
    {"INACTIVE", 'L', 1},
    {"DESC", 'C', 60},
    {"SITES", 'M', 10},
    {"ALLSITES", 'L', 1},
    {"ALERTTYPE", 'N', 3},
    {"ALERTHRS", 'N', 7, 2},
    {"EVENTVAL", 'C', 25},
    {"CLEAR", 'L', 1},
    {"REPEAT", 'L', 1},
    {"SCHDOM", 'N', 3},
    {"SCHDOW", 'N', 3},
    {"SCHMINS", 'N', 4},
    {"SCHTIME1", 'C', 5},
    {"SCHTIME2", 'C', 5},
    {"SCHTIME3", 'C', 5},
    {"SCHTIME4", 'C', 5},
    {"SCHTIME5", 'C', 5},
    {"SCHTIME6", 'C', 5},
    {"TABLENAME", 'C', 10},
    {"TABLEPATH", 'C', 50},
    {"TABLEKEY", 'C', 20},
    {"FILTER", 'M', 10},
    {"DATEFIELD", 'C', 10},
    {"TIMEFIELD", 'C', 8},
    {"FOLDER", 'C', 60},
    {"FILEMASK", 'C', 20},
    {"EMAIL1", 'C', 10},
    {"EMAIL2", 'C', 10},
    {"EMAIL3", 'C', 10},
    {"EMAIL4", 'C', 10},
    {"EMAIL5", 'C', 10},
    {"ALERTFLAG", 'L', 1},
    {"ALERTSEQNO", 'N', 8},
    {"ALERTSUBJ", 'C', 80},
    {"ALERTDATE", 'D', 8},
    {"ALERTTIME", 'C', 8},
    {"LASTCHKDT", 'D', 8},
    {"LASTCHKTM", 'C', 8},
    {"PREVDATE", 'D', 8},
    {"PREVTIME", 'C', 8},
    {"PREVVALUE", 'C', 12},
    {"ALERTMSG", 'M', 10},
};

} // namespace

// The view points at static data, so it stays valid for the whole run and the caller frees
// nothing.
std::span<const ColumnSpec> AlertsColumns() { return kColumns; }

void Alerts_Table::DefineFields() {
  // Emptied first so that a repeated call rebuilds the list instead of starting from the earlier
  // definitions.
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}
