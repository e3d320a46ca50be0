// The patient index table: its columns and indexes as data, and its table class.
#include "tables/MPI0.h"

#include "core/Global.h"
#include "db/AdsConnection.h"
#include "tables/TableSupport.h"
#include "util/StrUtils.h"

namespace {

// Defines the patient index layout and opens it in two ways. Both openers follow the same order:
// PrepareTable, then DefineIndexes, then OpenTable, with connection or password set before the
// last step. OpenAtSite may replace the folder and the connection, while OpenPrivate keeps the
// caller's folder and may set a password.
constexpr ColumnSpec kColumns[] = {
    {"FACILITY", 'C', 15},
    {"ACCTNO", 'C', 20},
    {"EXTRAKEY", 'C', 15},
    {"OTHERID", 'C', 20},
    {"PTNAME", 'C', 40},
    {"MRUN", 'C', 20},
    {"BIRTHDT", 'D', 8},
    {"SEX", 'C', 1},
    {"ADDRESS", 'C', 100},
    {"SSN", 'C', 12},
    {"VISITDT", 'D', 8},
    {"DISDT", 'D', 8},
    {"ATTDR", 'C', 10},
    {"ATTDRNAME", 'C', 40},
    {"REFDR", 'C', 10},
    {"REFDRNAME", 'C', 40},
    {"CONSULT", 'C', 10},
    {"CONSULTNM", 'C', 40},
    {"ADMDR", 'C', 10},
    {"ADMDRNAME", 'C', 40},
    {"DR1CODE", 'C', 10},
    {"DR1NAME", 'C', 40},
    {"DR2CODE", 'C', 10},
    {"DR2NAME", 'C', 40},
    {"DR3CODE", 'C', 10},
    {"DR3NAME", 'C', 40},
    {"PATSERV", 'C', 15},
    {"LOCATION", 'C', 20},
    {"PATTYPE", 'C', 10},
    {"REASON", 'M', 10},
    {"EVENTDT", 'D', 8},
    {"EVENTTM", 'C', 8},
    {"EVENTCODE", 'C', 3},
    {"PID", 'M', 10},
    {"PV1", 'M', 10},
    {"MEMO", 'M', 10},
    {"EXTRA", 'C', 30},
    {"EXTRA1", 'C', 30},
    {"EXTRA2", 'C', 30},
    {"ARRIVAL", 'A', 4, 0, ColumnRule::LocalClientOnly},
};

// PRIMARY has no IndexUnique flag, so several records may share its key. DATENAME puts recent
// visits first by indexing the days left until 12/31/2999: a visit on 12/30/2999 gives 1 and one
// on 12/21/2999 gives 10. STR pads the number to 8 characters, so that 1 sorts before 10 as text
// too.
constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "FACILITY;ACCTNO;EXTRAKEY"},
    {"FACILITY", "FACILITY"},
    {"ACCTNO", "ACCTNO"},
    {"MRUN", "MRUN"},
    {"PTNAME", "PTNAME"},
    {"VISITDT", "VISITDT"},
    {"OTHERID", "OTHERID"},
    {"NAMEDATE", "PTNAME;MRUN;DESCEND(VISITDT)", 0, "", true},
    {"MRUNDATE", "MRUN;DESCEND(VISITDT)", 0, "", true},
    {"ACCTDATE", "ACCTNO;DESCEND(VISITDT)", 0, "", true},
    {"DATENAME", "STR(CTOD(\"12/31/2999\")-VISITDT,8,0);PTNAME", 0, "", true},
    {"ARRIVAL", "ARRIVAL", 0, "", true},
};

} // namespace

std::span<const ColumnSpec> MPIColumns() { return kColumns; }
std::span<const IndexSpec> MPIIndexes() { return kIndexes; }

void MPI_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void MPI_Table::OpenAtSite(int serverType, const std::string& folder) {
  const std::string path = Trim(folder).empty() ? SiteOverrideFolder("MPISite") : folder;
  // The table is closed before its connection and server type may change below.
  CloseTable();
  if (!SourceIs1()) {
    // Borrows the pointer; the global keeps ownership and must outlive the table's use of it. The
    // caller's server type is overridden as well, since it applies only to Source "1".
    AdsConnection = gAdsConnection.get();
    serverType = 2;
  }
  PrepareTable(serverType, true, path, "MPI", 2048);
  DefineIndexes(*this, kIndexes, CurrentSchemaContext());
  OpenTable();
}

void MPI_Table::OpenPrivate(int serverType, const std::string& folder) {
  PrepareTable(serverType, true, folder, "MPI", 512);
  DefineIndexes(*this, kIndexes, CurrentSchemaContext());
  // The password must be in place before OpenTable. For other folders, or without a local client,
  // TablePassword is left as it is.
  if (gLocalClient && SameFolder(folder, UserFilesFolder()))
    TablePassword = LocalTablePassword();
  OpenTable();
}
