// The statistics summary table: its columns as data, and its table class.
#include "tables/StatsSu0.h"

namespace {

// Describes a summary table of report statistics as one constant column array and builds the field
// definitions from it. StatsSumColumns exposes the array to other code, and DefineFields applies
// it to a table object. No column names a rule, unlike the record number columns of the site and
// system tables. The 'E' columns give a length of 0 and, where needed, a count of decimals:
// TRAN_LINES has 8 and TATPERC has 1.
constexpr ColumnSpec kColumns[] = {
    {"DOMAIN", 'C', 5},
    {"STATTYPE", 'C', 15},
    {"TIMEFRAME", 'C', 15},
    {"FROMDATE", 'D', 8},
    {"TODATE", 'D', 8},
    {"DOW", 'C', 10},
    {"HOUR", 'C', 2},
    {"SITE", 'C', 6},
    {"SITENAME", 'C', 40},
    {"SERVCTR", 'C', 10},
    {"MANAGER", 'C', 10},
    {"ACCTMGR", 'C', 10},
    {"SITEGROUP", 'C', 10},
    {"REPORTS", 'E', 0},
    {"DICTLEN", 'E', 0, 2},
    {"TURNGOAL", 'N', 5, 1},
    {"TATREPS", 'E', 0},
    {"TATTOT", 'E', 0, 2},
    {"TATAVG", 'E', 0, 2},
    {"TATPERC", 'E', 0, 1},
    {"UTATREPS", 'E', 0},
    {"UTATTOT", 'E', 0, 2},
    {"UTATAVG", 'E', 0, 2},
    {"OTATREPS", 'E', 0},
    {"OTATTOT", 'E', 0, 2},
    {"OTATAVG", 'E', 0, 2},
    {"SCRIBE", 'C', 10},
    {"NAME", 'C', 40},
    {"SCRIBEMGR", 'C', 10},
    {"FULLPART", 'C', 1},
    {"USERTYPE", 'C', 10},
    {"TRAN_REPS", 'E', 0},
    {"TRAN_LINES", 'E', 0, 8},
    {"TRAN_CAT", 'C', 15},
    {"TRAN_ELAP", 'E', 0, 5},
    {"TRAN_LPH", 'E', 0, 2},
    {"TRAN_LPD", 'E', 0, 2},
    {"EDIT_REPS", 'E', 0},
    {"EDIT_LINES", 'E', 0, 8},
    {"EDIT_CAT", 'C', 15},
    {"EDIT_ELAP", 'E', 0, 5},
    {"EDIT_LPH", 'E', 0, 2},
    {"EDIT_LPD", 'E', 0, 2},
    {"PROF_REPS", 'E', 0},
    {"PROF_LINES", 'E', 0, 8},
    {"PROF_CAT", 'C', 15},
    {"PROF_ELAP", 'E', 0, 5},
    {"PROF_LPH", 'E', 0, 2},
    {"PROF_LPD", 'E', 0, 2},
    {"CHARS", 'E', 0},
    {"LINES", 'E', 0, 8},
    {"AMOUNT", 'E', 0, 8},
    {"BONUSLINES", 'E', 0, 8},
    {"BONUSPAY", 'E', 0, 8},
    {"QA_REPS", 'E', 0},
    {"QA_LINES", 'E', 0, 8},
    {"QA_POINTS", 'E', 0, 2},
    {"QA_EPL", 'E', 0, 6},
    {"QA_SCORE", 'E', 0, 2},
};

} // namespace

// The name must stay StatsSum plus Columns, because the table list in TableClasses.h relies on
// that pattern.
std::span<const ColumnSpec> StatsSumColumns() { return kColumns; }

void StatsSum_Table::DefineFields() {
  // Drops earlier definitions, so that a repeated call leaves only the columns of this array.
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}
