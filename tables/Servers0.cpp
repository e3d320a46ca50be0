// The servers table (one record per server machine of the installation): its columns and indexes
// as data, and its table class.
#include "tables/Servers0.h"

namespace {

// Keeps the server columns and indexes as data and opens the file "SERVERS" from them. The
// accessors and the table class use the same arrays, so a column or index is changed in one place.
constexpr ColumnSpec kColumns[] = {
    {"SERVERID", 'C', 20},
    {"INACTIVE", 'L', 1},
    {"SERVERNAME", 'C', 30},
    {"DESC", 'C', 50},
    {"LOGINNAME", 'C', 20},
    {"PASSWORD", 'C', 20},
    {"DOMAIN", 'C', 40},
    {"QORVROOT", 'C', 60},
    {"IP_EXT", 'C', 50},
    {"IP_INT", 'C', 50},
    {"SSL", 'L', 1},
    {"SONAVEL", 'L', 1},
    {"QVHOSTSVR", 'L', 1},
    {"QVPORTALS", 'L', 1},
    {"QVPRINTSVR", 'L', 1},
    {"QVRENDER", 'L', 1},
    {"QVREQUEST", 'L', 1},
    {"QVSERVCTRL", 'L', 1},
    {"REQURL_EXT", 'C', 50},
    {"REQURL_INT", 'C', 50},
    {"NOTES", 'M', 10},
    {"DEFPRINTER", 'C', 50},
};

// SERVERID identifies a record and must be unique. SERVERNAME has no such flag, so two records may
// share a name.
constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "SERVERID", IndexUnique},
    {"SERVERNAME", "SERVERNAME"},
};

} // namespace

std::span<const ColumnSpec> ServersColumns() { return kColumns; }
std::span<const IndexSpec> ServersIndexes() { return kIndexes; }

void Servers_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void Servers_Table::Open(int serverType, const std::string& folder) {
  PrepareTable(serverType, true, folder, "SERVERS", 512);
  // The indexes are defined between preparing and opening, so the list is in place when OpenTable
  // runs.
  DefineIndexes(*this, kIndexes, CurrentSchemaContext());
  OpenTable();
}
