// The distribution log table: its columns as data, and its table class.
#include "tables/DistLog0.h"

namespace {

// Lists the columns of the distribution log and turns them into the table's field definitions on
// request. The one array serves both DistLogColumns, which exposes it as a read-only span, and
// DefineFields, which passes it on with the current schema context. Posting and deleting are not
// overridden, so they work as in the base class.
constexpr ColumnSpec kColumns[] = {
    {"COMPDATE", 'D', 8},
    {"COMPTIME", 'C', 10},
    {"DEVCODE", 'C', 20},
    {"DEVLOC", 'C', 1},
    {"ADDRCODE", 'C', 20},
    {"REPORTKEY", 'C', 30},
    {"STATUS", 'C', 2},
    {"SITE", 'C', 6},
    {"QORVJOB", 'C', 12},
    {"ORIGJOB", 'C', 12},
    {"DOCTOR", 'C', 10},
    {"DOCNAME", 'C', 40},
    {"DICT_DATE", 'D', 8},
    {"DICT_TIME", 'C', 8},
    {"REPT_TYPE", 'C', 15},
    {"SCRIBE", 'C', 10},
    {"TRANS_DATE", 'D', 8},
    {"TRANS_TIME", 'C', 8},
    {"PTNAME", 'C', 40},
    {"ACCTNO", 'C', 20},
    {"MRUN", 'C', 20},
    {"VISITDT", 'D', 8},
    {"ORDERNO", 'C', 20},
    {"LOCATION", 'C', 20},
    {"DISTDATE", 'D', 8},
    {"DISTTIME", 'C', 8},
    {"USER1", 'C', 30},
    {"USER2", 'C', 30},
    {"USER3", 'C', 30},
    {"ATTDR", 'C', 10},
    {"ATTDRNAME", 'C', 40},
    {"SERVDT", 'D', 8},
    {"EXTRA1", 'C', 30},
    {"EXTRA2", 'C', 30},
};

} // namespace

std::span<const ColumnSpec> DistLogColumns() { return kColumns; }

void DistLog_Table::DefineFields() {
  // Emptied first, so a second call does not start from the earlier definitions.
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}
