// The report index table used for work lists: its columns and indexes as data, and its table
// class.
#include "tables/RepInde0.h"

#include "core/Global.h"
#include "tables/TableSupport.h"

namespace {

// Defines the wide work list record and its many indexes, and opens the table with them. The
// columns repeat report, patient, doctor and order values, so a list can be shown and sorted from
// this table alone. DefineFields depends on the schema context, since ARRIVAL and SPLITDOC carry
// the rule LocalClientOnly. Open prepares the table, adds the indexes, sets a password where one
// applies and opens last.
constexpr ColumnSpec kColumns[] = {
    {"DOMAIN", 'C', 5},
    {"REPORTKEY", 'C', 30},
    {"ADDENDUM", 'C', 1},
    {"OTHER_ID", 'C', 25},
    {"STATUS", 'C', 2},
    {"STATUSDESC", 'C', 15},
    {"PRIORITY", 'C', 1},
    {"CHKOUTFLAG", 'L', 1},
    {"CHKOUTDATE", 'D', 8},
    {"CHKOUTTIME", 'C', 8},
    {"CHKOUTUSER", 'C', 10},
    {"CHKOUTRECV", 'L', 1},
    {"SERVCTR", 'C', 10},
    {"SITEGROUP", 'C', 10},
    {"FACILITY", 'C', 15},
    {"SITE", 'C', 6},
    {"MANAGER", 'C', 10},
    {"ACCTMGR", 'C', 10},
    {"SCRIBE", 'C', 10},
    {"TRANS_DATE", 'D', 8},
    {"TRANS_TIME", 'C', 8},
    {"PTNAME", 'C', 40},
    {"BIRTHDT", 'D', 8},
    {"ACCTNO", 'C', 20},
    {"MRUN", 'C', 20},
    {"VISITDT", 'D', 8},
    {"DISDT", 'D', 8},
    {"SERVDT", 'D', 8},
    {"EXAMDATE", 'D', 8},
    {"WORKTYPE", 'C', 8},
    {"REPT_TYPE", 'C', 15},
    {"REPT_DESC", 'C', 30},
    {"DOCTOR", 'C', 10},
    {"DOCNAME", 'C', 40},
    {"ATTDR", 'C', 10},
    {"ATTDRNAME", 'C', 40},
    {"ORDERNO", 'C', 20},
    {"ORDERDR", 'C', 10},
    {"ORIGJOB", 'C', 12},
    {"QORVJOB", 'C', 12},
    {"DICT_DATE", 'D', 8},
    {"DICT_TIME", 'C', 8},
    {"DICTRECVDT", 'D', 8},
    {"DICTRECVTM", 'C', 8},
    {"DICTLOC", 'C', 20},
    {"DELIVERED", 'L', 1},
    {"DELIVDATE", 'D', 8},
    {"DELIVTIME", 'C', 8},
    {"ESIGDOC", 'C', 10},
    {"ESIGDOCNM", 'C', 40},
    {"ESIGGROUP", 'C', 10},
    {"SIGNDOC", 'C', 10},
    {"SIGNDATE", 'D', 8},
    {"STAT", 'L', 1},
    {"DUEDATE", 'D', 8},
    {"DUETIME", 'C', 8},
    {"REVQUEUE", 'C', 20},
    {"REVIEWDATE", 'D', 8},
    {"FIRSTREVBY", 'C', 10},
    {"SITEREVDT", 'D', 8},
    {"TURNGOAL", 'N', 5, 1},
    {"TURNTIME", 'N', 10, 2},
    {"INCOMPLETE", 'L', 1},
    {"MISSINGDAT", 'L', 1},
    {"ASSIGNED", 'C', 10},
    {"MODIFIED", 'L', 1},
    {"REJECTDT", 'D', 8},
    {"REJECTTM", 'C', 8},
    {"REJECTNM", 'C', 40},
    {"REJECTRE", 'C', 50},
    {"GROUPCODE", 'C', 25},
    {"QADATE", 'D', 8},
    {"NOTESFLAG", 'C', 1},
    {"USER1", 'C', 20},
    {"USER2", 'C', 20},
    {"USER3", 'C', 20},
    {"USER4", 'C', 20},
    {"ARRIVAL", 'A', 4, 0, ColumnRule::LocalClientOnly},
    {"SPLITDOC", 'L', 1, 0, ColumnRule::LocalClientOnly},
};

// REPORTKEY is unique, so a report key can stand for one record only. The STATUS index orders by
// more than its name says: within one status by priority, then due date, then due time, so two
// reports of equal status and priority due on the same day are ordered by DUETIME. The
// single-column PRIORITY and DUEDATE indexes serve orders that do not begin with the status.
// ARRIVAL needs the column of that name, so the two entries have to be kept in step.
constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "REPORTKEY", IndexUnique},
    {"STATUS", "STATUS;PRIORITY;DUEDATE;DUETIME"},
    {"QORVJOB", "QORVJOB"},
    {"ORIGJOB", "ORIGJOB"},
    {"PTNAME", "PTNAME"},
    {"ACCTNO", "ACCTNO"},
    {"MRUN", "MRUN"},
    {"DOCTOR", "DOCTOR"},
    {"DOCNAME", "DOCNAME"},
    {"ORDERNO", "ORDERNO"},
    {"ORDERDR", "ORDERDR"},
    {"REPT_TYPE", "REPT_TYPE"},
    {"FACILITY", "FACILITY"},
    {"SITE", "SITE"},
    {"SCRIBE", "SCRIBE"},
    {"ESIGDOC", "ESIGDOC"},
    {"OTHER_ID", "OTHER_ID"},
    {"ESIGGROUP", "ESIGGROUP"},
    {"CHKOUTFLAG", "CHKOUTFLAG"},
    {"EXAMDATE", "EXAMDATE"},
    {"TRANS_DATE", "TRANS_DATE"},
    {"DICT_DATE", "DICT_DATE"},
    {"VISITDT", "VISITDT"},
    {"DUEDATE", "DUEDATE"},
    {"SITEGROUP", "SITEGROUP"},
    {"ASSIGNED", "ASSIGNED"},
    {"MANAGER", "MANAGER"},
    {"ACCTMGR", "ACCTMGR"},
    {"REVQUEUE", "REVQUEUE"},
    {"DELIVDATE", "DELIVDATE"},
    {"REVIEWDATE", "REVIEWDATE"},
    {"SITEREVDT", "SITEREVDT"},
    {"GROUPCODE", "GROUPCODE"},
    {"SIGNDOC", "SIGNDOC"},
    {"SIGNDATE", "SIGNDATE"},
    {"PRIORITY", "PRIORITY"},
    {"QADATE", "QADATE"},
    {"DOMAIN", "DOMAIN"},
    {"SERVCTR", "SERVCTR"},
    {"WORKTYPE", "WORKTYPE"},
    {"FIRSTREVBY", "FIRSTREVBY"},
    {"DICTLOC", "DICTLOC"},
    {"ARRIVAL", "ARRIVAL", 0, "", true},
};

} // namespace

// Includes ARRIVAL and SPLITDOC whatever the current context, because the rules are part of the
// data and are not applied here.
std::span<const ColumnSpec> RepIndexColumns() { return kColumns; }
std::span<const IndexSpec> RepIndexIndexes() { return kIndexes; }

void RepIndex_Table::DefineFields() {
  // Without this, a repeated call would append to the fields already defined.
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void RepIndex_Table::Open(int serverType, const std::string& folder) {
  PrepareTable(serverType, true, folder, "RepIndex", 2048);
  DefineIndexes(*this, kIndexes, CurrentSchemaContext());
  // Two folders hold password-protected tables on a local client: the user-files folder and
  // gScribe_Path. Without a local client the first test fails and neither folder is compared. The
  // password is set before OpenTable, which needs it to open such a file.
  if (gLocalClient && (SameFolder(folder, UserFilesFolder()) || SameFolder(folder, gScribe_Path)))
    TablePassword = LocalTablePassword();
  OpenTable();
}
