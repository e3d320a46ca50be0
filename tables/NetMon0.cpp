// The table of network connections of the programs of the installation: its columns as data, and
// its table class.
#include "tables/NetMon0.h"

namespace {

constexpr ColumnSpec kColumns[] = {
    {"STATUS", 'C', 1},
    {"IPADDR", 'C', 20},
    {"PORT", 'C', 6},
    {"PROGRAM", 'C', 10},
    {"USER", 'C', 30},
    {"OTHER", 'C', 20},
    {"STARTDATE", 'D', 8},
    {"STARTTIME", 'C', 10},
    {"HOSTNAME", 'C', 25},
};

} // namespace

std::span<const ColumnSpec> NetMonColumns() { return kColumns; }

void NetMon_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}
