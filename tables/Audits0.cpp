// The quality-assurance audit results table: its columns as data, and its table class.
#include "tables/Audits0.h"

namespace {

// Holds the audit columns as constant data, returned unfiltered by the free function and passed by
// DefineFields to DefineColumns together with the current schema context. The context matters here
// because ARRIVAL carries a rule, LocalClientOnly, while the other columns have none.
constexpr ColumnSpec kColumns[] = {
    {"DOMAIN", 'C', 5},
    {"QADATE", 'D', 8},
    {"QATIME", 'C', 8},
    {"QAUSER", 'C', 10},
    {"QATYPE", 'C', 8},
    {"AUDITCAT", 'C', 10},
    {"AUDITTYPE", 'C', 10},
    {"RECTYPE", 'C', 2},
    {"COMPARETYP", 'C', 1},
    {"COMPDATE", 'D', 8},
    {"COMPTIME", 'C', 8},
    {"COMPFILE", 'C', 80},
    {"QASCRIBE", 'C', 10},
    {"QASCRIBENM", 'C', 40},
    {"FEEDBACKDT", 'D', 8},
    {"FEEDBACKTM", 'C', 8},
    {"QANOTES", 'M', 10},
    {"QAPROFILE", 'C', 20},
    {"SCRIBE", 'C', 10},
    {"SCRIBENM", 'C', 40},
    {"SERVCTR", 'C', 10},
    {"SITEGROUP", 'C', 10},
    {"ACCTMGR", 'C', 10},
    {"REPORTKEY", 'C', 30},
    {"QORVJOB", 'C', 12},
    {"SITE", 'C', 6},
    {"TRANS_DATE", 'D', 8},
    {"REVIEWDATE", 'D', 8},
    {"REVIEWEDBY", 'C', 10},
    {"MRUN", 'C', 20},
    {"DOCTOR", 'C', 10},
    {"DOCNAME", 'C', 40},
    {"REPT_TYPE", 'C', 15},
    {"REPT_DESC", 'C', 30},
    {"PRIORITY", 'C', 1},
    {"DICTLEN", 'N', 7},
    {"LINES", 'N', 16, 8},
    {"ERROR", 'C', 20},
    {"SEVERITY", 'C', 20},
    {"ERRORS", 'N', 3},
    {"POINTS", 'N', 6, 2},
    {"TOTERRORS", 'N', 3},
    {"TOTPOINTS", 'N', 6, 2},
    {"ERRPERLINE", 'N', 10, 6},
    {"AUDITSCORE", 'N', 7, 2},
    {"ARRIVAL", 'A', 4, 0, ColumnRule::LocalClientOnly},
};

} // namespace

// Returns the raw list, so ARRIVAL is in it whatever the context; a caller comparing it with a
// real table has to take the column's rule into account.
std::span<const ColumnSpec> AuditsColumns() { return kColumns; }

void Audits_Table::DefineFields() {
  FieldDefinitions.clear();
  // The context is fetched at each call, not stored, so the fields follow the context in force
  // when they are defined.
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}
