// The distribution queue table: its columns as data, and its table class.
#include "tables/Distrib0.h"

#include "core/Global.h"
#include "platform/FileSystem.h"
#include "tables/TableSupport.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"

#include <cstdio>

namespace {

// Defines the columns of the distribution queue and controls how its records are stored and
// removed. PostRec passes a record to the base class only when it names both a report and a
// device, and otherwise drops the pending edit. DeleteRec first tries to remove the output file of
// a remote delivery and then deletes the record, whether or not there was a file.
constexpr ColumnSpec kColumns[] = {
    {"REPORTKEY", 'C', 30},
    {"STATUS", 'C', 15},
    {"FILEDATE", 'D', 8},
    {"FILETIME", 'C', 8},
    {"FILEDBY", 'C', 10},
    {"PROGRAM", 'C', 12},
    {"PENDDATE", 'D', 8},
    {"PENDTIME", 'C', 8},
    {"COMPDATE", 'D', 8},
    {"COMPTIME", 'C', 8},
    {"COMPCOUNT", 'N', 6},
    {"ERRORDATE", 'D', 8},
    {"ERRORTIME", 'C', 8},
    {"ERRORMSG", 'C', 80},
    {"ERRORCOUNT", 'N', 6},
    {"TURNTIME", 'N', 10, 2},
    {"DOMAIN", 'C', 5},
    {"SITE", 'C', 6},
    {"QORVJOB", 'C', 12},
    {"ORIGJOB", 'C', 12},
    {"DOCTOR", 'C', 10},
    {"SCRIBE", 'C', 10},
    {"TRANS_DATE", 'D', 8},
    {"TRANS_TIME", 'C', 8},
    {"REPT_TYPE", 'C', 15},
    {"PTNAME", 'C', 40},
    {"ACCTNO", 'C', 20},
    {"MRUN", 'C', 20},
    {"GROUPCODE", 'C', 25},
    {"SERVCTR", 'C', 10},
    {"ACCTMGR", 'C', 10},
    {"SITEGROUP", 'C', 10},
    {"EXISTS", 'L', 1},
    {"DEVTYPE", 'C', 1},
    {"DEVCODE", 'C', 20},
    {"DESC", 'C', 80},
    {"LOCATION", 'C', 1},
    {"ADDRCODE", 'C', 20},
    {"COPYDESC", 'C', 50},
    {"COPIES", 'N', 2},
    {"EXTRA", 'C', 80},
    {"IF_TYPE", 'C', 20},
    {"BATCHSITE", 'C', 6},
    {"BATCHID", 'C', 30},
    {"REMSITE", 'C', 6},
    {"ENVELOPE", 'L', 1},
    {"CC", 'L', 1},
    {"CC_NUMBER", 'N', 2},
    {"CC_NAME", 'C', 40},
    {"CC_ADDRESS1", 'C', 50},
    {"CC_ADDRESS2", 'C', 50},
    {"CC_ADDRESS3", 'C', 50},
    {"CC_ADDRESS4", 'C', 50},
    {"CC_ADDRESS5", 'C', 50},
    {"HOSTFNAME", 'C', 80},
    {"DEVEXISTS", 'L', 1},
    {"PRIORITY", 'C', 1},
};

} // namespace

std::span<const ColumnSpec> DistributeColumns() { return kColumns; }

void Distribute_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

// A refused record raises no error of its own: the method cancels and returns normally, so a
// caller cannot tell from the call whether the record was stored.
void Distribute_Table::PostRec() {
  CheckActive("PostRec");
  // Trimmed before the test, so a value of blanks counts as missing.
  if (!Trim(vStr("reportkey")).empty() &&
      !Trim(vStr("devcode")).empty()) {
    TZelAdsTable::PostRec();
    return;
  }
  // A delivery without report or device is never stored.
  if (Engine().State() != engine::EditState::Browse) Engine().Cancel();
}

void Distribute_Table::DeleteRec() {
  CheckActive("DeleteRec");
  // The record test comes first, so location is read only when there is a current record. For a
  // location other than R, only the record is deleted.
  if (Engine().HasRecord() && vStr("location") == "R") {
    // Read while the record still exists, because the path is built from its fields.
    const std::string hostName = vStr("HostFname");
    const std::string site = Trim(vStr("site"));
    // The names come from the record: only a plain file name in a plain site folder is deleted.
    if (!Trim(hostName).empty() && IsPlainName(hostName) && IsPlainName(site)) {
      // With site ABC and host file r1.txt this gives system/web/sites/ABC/out/r1.txt under
      // gRoot_Path. The root is joined without a separator, so it must already end in one.
      const std::string file =
          ResolveFileNameCase(gRoot_Path + "system/web/sites/" + site + "/out/" + hostName);
      // The result is ignored: a file that is already gone or cannot be removed does not keep the
      // record from being deleted.
      std::remove(file.c_str());
    }
  }
  TZelAdsTable::DeleteRec();
}
