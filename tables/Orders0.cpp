// The orders table: its columns and indexes as data, and its table class.
#include "tables/Orders0.h"

#include "core/Global.h"
#include "db/AdsConnection.h"
#include "tables/TableSupport.h"
#include "util/StrUtils.h"

namespace {

// Defines the orders layout and opens the table either from a folder or over the shared database
// connection. Open settles path, connection and server type first, because PrepareTable,
// DefineIndexes and OpenTable then work with them in that order.
constexpr ColumnSpec kColumns[] = {
    {"ORDERNO", 'C', 20},
    {"FACILITY", 'C', 15},
    {"PRIMARY", 'C', 20},
    {"PATIENTID", 'C', 20},
    {"REPORTKEY", 'C', 30},
    {"ORDERDATE", 'D', 8},
    {"ORDERTIME", 'C', 8},
    {"ORDERDR", 'C', 10},
    {"ORDERDRNM", 'C', 40},
    {"ORDERNO2", 'C', 20},
    {"REASON", 'C', 50},
    {"EXAMCOUNT", 'N', 2},
    {"EXAMDATE", 'D', 8},
    {"EXAMTIME", 'C', 8},
    {"EXAMCODE", 'C', 15},
    {"EXAMDESC", 'C', 50},
    {"EXAMAPP", 'C', 10},
    {"EXAMS", 'M', 10},
    {"MISC", 'M', 10},
    {"NOTES", 'M', 10},
    {"STATUS", 'C', 2},
    {"COMPDATE", 'D', 8, 10},
    {"PRIORITY", 'C', 1},
    {"MODALITY", 'C', 10},
    {"TECHID", 'C', 10},
    {"DICTSTATUS", 'C', 10},
    {"DOCTOR", 'C', 10},
    {"DICT_DATE", 'D', 8},
    {"DICT_TIME", 'C', 8},
    {"QORVJOB", 'C', 12},
    {"REVISEDBY", 'C', 6},
    {"EXTRA1", 'C', 20},
    {"EXTRA2", 'C', 20},
    {"EXTRA3", 'C', 50},
    {"FILEDATE", 'D', 8},
    {"FILETIME", 'C', 8},
    {"OBR", 'M', 10},
};

// Index names and column names are separate: the index PRIMARY is on ORDERNO and is unique, while
// the column called PRIMARY is served by the index PRIMARY2.
constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "ORDERNO", IndexUnique},
    {"ORDERNO2", "ORDERNO2"},
    {"PRIMARY2", "PRIMARY"},
    {"PATIENTID", "PATIENTID"},
    {"REPORTKEY", "REPORTKEY"},
    {"ORDERDATE", "ORDERDATE"},
    {"EXAMDATE", "EXAMDATE"},
    {"FACILITY", "FACILITY"},
    {"DICTSTATUS", "DICTSTATUS"},
    {"DOCTOR", "DOCTOR"},
    {"DICT_DATE", "DICT_DATE"},
    {"QORVJOB", "QORVJOB"},
    {"PRIORITY", "PRIORITY"},
};

} // namespace

std::span<const ColumnSpec> OrdersColumns() { return kColumns; }
std::span<const IndexSpec> OrdersIndexes() { return kIndexes; }

void Orders_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void Orders_Table::Open(int serverType, const std::string& folder) {
  // A folder of blanks counts as empty and selects the "ordersite" override; any other folder is
  // passed on untrimmed.
  const std::string path = Trim(folder).empty() ? SiteOverrideFolder("ordersite") : folder;
  // Closing comes first because the connection may be exchanged in the next step.
  CloseTable();
  if (!SourceIs1()) {
    // With a Source code other than "1" the server type passed in is ignored and 2 is used. The
    // raw pointer stays owned by the global.
    AdsConnection = gAdsConnection.get();
    serverType = 2;
  }
  PrepareTable(serverType, true, path, "Orders", 512);
  DefineIndexes(*this, kIndexes, CurrentSchemaContext());
  OpenTable();
}
