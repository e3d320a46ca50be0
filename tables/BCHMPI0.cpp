// The batch patient import table: its columns as data, and its table class.
#include "tables/BCHMPI0.h"

namespace {

// Describes the import columns once, for the free function and for DefineFields alike. XDATE and
// XTIME are character columns, whereas XADMDT and XDISDT have type D, so the two kinds of date
// need different handling.
constexpr ColumnSpec kColumns[] = {
    {"XNAME", 'C', 30},
    {"XLASTNM", 'C', 20},
    {"XACCTNO", 'C', 15},
    {"XMRUN", 'C', 15},
    {"XADMDT", 'D', 8},
    {"XDISDT", 'D', 8},
    {"XPATTYPE", 'C', 10},
    {"XROOMBED", 'C', 12},
    {"XATTDR", 'C', 30},
    {"XADMDR", 'C', 30},
    {"XROOMPHONE", 'C', 12},
    {"XPRIVACY", 'C', 10},
    {"XADMTM", 'C', 8},
    {"XDISTM", 'C', 8},
    {"XEXTRA1", 'C', 30},
    {"XEXTRA2", 'C', 30},
    {"XDATE", 'C', 8},
    {"XTIME", 'C', 10},
};

} // namespace

std::span<const ColumnSpec> BCHMPIColumns() { return kColumns; }

void BCHMPI_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}
