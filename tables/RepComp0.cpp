// The report comparison list table: its columns as data, and its table class.
#include "tables/RepComp0.h"

namespace {

constexpr ColumnSpec kColumns[] = {
    {"FILED", 'C', 20},
    {"SITE", 'C', 6},
    {"REPORTKEY", 'C', 30},
    {"QORVJOB", 'C', 12},
    {"ORIGJOB", 'C', 12},
    {"TRANS_DATE", 'D', 8},
    {"TRANS_TIME", 'C', 10},
    {"DOCTOR", 'C', 10},
    {"REPT_TYPE", 'C', 15},
    {"SCRIBE", 'C', 10},
    {"PTNAME", 'C', 40},
    {"ACCTNO", 'C', 20},
    {"MRUN", 'C', 20},
    {"VISITDT", 'D', 8},
};

} // namespace

std::span<const ColumnSpec> RepCompColumns() { return kColumns; }

void RepComp_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}
