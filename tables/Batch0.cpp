// The print batch definitions table: its columns as data, and its table class.
#include "tables/Batch0.h"

namespace {

// Supplies the batch columns from one constant array to both the free function and DefineFields,
// so the view and the fields of a table come from the same source. This table has no index list
// and no open operation of its own, so DefineFields is the only step that uses the array to set up
// a table.
constexpr ColumnSpec kColumns[] = {
    {"DOMAIN", 'C', 5},
    {"BATCHSITE", 'C', 6},
    {"ID", 'C', 30},
    {"ID1", 'C', 30},
    {"RECNO", 'C', 10},
    {"DESC", 'C', 50},
    {"ID_FLD1", 'C', 10},
    {"ID_FLD2", 'C', 10},
    {"ID_FLD3", 'C', 10},
    {"RRWFILE", 'C', 40},
    {"SORT1", 'C', 20},
    {"SORT2", 'C', 20},
    {"SORT3", 'C', 20},
    {"SORT4", 'C', 20},
    {"LASTIMPDT", 'D', 8},
    {"LASTIMPTM", 'C', 8},
    {"LASTIMPCNT", 'N', 6},
    {"QUEUECOUNT", 'N', 6},
    {"BATCHCOUNT", 'N', 6},
    {"CLEAR", 'L', 1},
    {"PRINTLOG", 'L', 1},
    {"AUTOIMPORT", 'L', 1},
    {"KEEPDAYS", 'N', 5},
    {"LOGPRINTER", 'C', 20},
    {"LogFile", 'L', 1},
    {"LogPath", 'C', 60},
    {"LogFname", 'C', 40},
    {"LogExt", 'C', 10},
    {"LogFields", 'M', 10},
    {"LogHead1", 'C', 60},
    {"LogHead2", 'C', 60},
    {"LogLScape", 'L', 1},
    {"LogFSize", 'C', 2},
    {"Misc", 'M', 10},
    {"Mapping", 'M', 10},
    {"Inhouse", 'L', 1},
    {"ClearDate", 'D', 8},
    {"ClearTime", 'C', 8},
    {"Manager", 'C', 10},
    {"AcctMgr", 'C', 10},
    {"SiteGroup", 'C', 10},
    {"AddrCode", 'C', 20},
};

} // namespace

// Returns a view, not a copy: the order of the columns is that of the array.
std::span<const ColumnSpec> BatchColumns() { return kColumns; }

void Batch_Table::DefineFields() {
  // DefineColumns then works on an empty list, whether or not the fields were defined before.
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}
