// The quality-assurance samples table: its columns as data, and its table class.
#include "tables/QASampl0.h"

namespace {

// Lists the sample columns once, for use as data and as field definitions. QASAMPLEID is the one
// column with a rule, LocalClientN11, which is why DefineFields passes the current schema context
// along with the list.
constexpr ColumnSpec kColumns[] = {
    {"QASAMPLEID", 'A', 4, 0, ColumnRule::LocalClientN11},
    {"DOMAIN", 'C', 5},
    {"QAPROFILE", 'C', 20},
    {"RUNDATE", 'D', 8},
    {"RUNTIME", 'C', 8},
    {"RUNBY", 'C', 10},
    {"FROMDATE", 'D', 8},
    {"TODATE", 'D', 8},
    {"AUDITTYPE", 'C', 10},
    {"AUDITCAT", 'C', 10},
    {"REPORTKEY", 'C', 30},
    {"SITE", 'C', 6},
    {"SITEGROUP", 'C', 10},
    {"ACCTMGR", 'C', 10},
    {"USERGRP", 'C', 20},
    {"USERTYPE", 'C', 10},
    {"REPT_TYPE", 'C', 15},
    {"DOCTOR", 'C', 10},
    {"DOCNAME", 'C', 40},
    {"TRANS_DATE", 'D', 8},
    {"DELIVDATE", 'D', 8},
    {"SCRIBE", 'C', 10},
    {"FIRSTREVBY", 'C', 10},
    {"REVIEWEDBY", 'C', 10},
    {"QORVJOB", 'C', 12},
    {"ORIGJOB", 'C', 12},
    {"VBCHARS", 'N', 8},
    {"VBLINES", 'N', 10, 2},
    {"CHARS", 'N', 8},
    {"LINES", 'E', 0, 8},
    {"VRREPORT", 'L', 1},
    {"AUDITED", 'L', 1},
    {"QADATE", 'D', 8},
    {"QATIME", 'C', 8},
    {"QASCRIBE", 'C', 10},
    {"QAUSER", 'C', 10},
};

} // namespace

// Returns the list as written, with the rule of QASAMPLEID still unapplied; a caller has to take
// the rule into account.
std::span<const ColumnSpec> QASamplesColumns() { return kColumns; }

void QASamples_Table::DefineFields() {
  // Clearing first keeps a second call from doubling the fields.
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}
