// The order and exam statistics table: its columns as data, and its table class.
#include "tables/ORStats0.h"

namespace {

// Holds the statistics columns in one constant list, which ORStatsColumns exposes as data and
// DefineFields applies to a table object. Order, exam, dictation, report and patient values are
// all columns of the same record.
constexpr ColumnSpec kColumns[] = {
    {"ORDERNO", 'C', 20},
    {"EXAMNO", 'C', 2},
    {"ORDTYPE", 'C', 1},
    {"EXAMDATE", 'D', 8},
    {"EXAMCODE", 'C', 15},
    {"EXAMDESC", 'C', 30},
    {"SITE", 'C', 6},
    {"DOCTOR", 'C', 10},
    {"DOCNAME", 'C', 40},
    {"DICT_DATE", 'D', 8},
    {"DICT_TIME", 'C', 8},
    {"REPORT_ID", 'C', 25},
    {"REPT_TYPE", 'C', 15},
    {"TRANS_DATE", 'D', 8},
    {"TRANS_TIME", 'C', 8},
    {"SCRIBE", 'C', 10},
    {"PTNAME", 'C', 40},
    {"ACCTNO", 'C', 20},
    {"MRUN", 'C', 20},
    {"VISITDT", 'D', 8},
    {"SEX", 'C', 1},
};

} // namespace

std::span<const ColumnSpec> ORStatsColumns() { return kColumns; }

void ORStats_Table::DefineFields() {
  // Starts from an empty list, so calling this again gives the same columns and not duplicates.
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}
