// The fax queue table (one record per fax destination): its columns as data, and its table class.
#include "tables/FaxQ0.h"

#include "tables/TableSupport.h"

namespace {

// Defines the columns of the fax queue and derives each record's KEY from SITE and ADDRCODE. The
// key is written in PostRec, just before the base class stores the record, so it follows a change
// to either part. The fax details table uses the same formula, and the two must be changed
// together for their keys to keep matching.
constexpr ColumnSpec kColumns[] = {
    {"DOMAIN", 'C', 5},
    {"SITE", 'C', 6},
    {"ADDRCODE", 'C', 20},
    {"KEY", 'C', 27},
    {"STATUS", 'C', 12},
    {"PRIORITY", 'C', 1},
    {"SORT", 'C', 20},
    {"NAME", 'C', 50},
    {"FAXAREA", 'C', 3},
    {"FAXPHONE", 'C', 20},
    {"FAXCOVER", 'L', 1},
    {"LONGDISTH", 'L', 1},
    {"LONGDISTR", 'L', 1},
    {"NOPREFIX", 'L', 1},
    {"FAXSTART", 'C', 5},
    {"FAXEND", 'C', 5},
    {"ERR_CODE", 'C', 5},
    {"ERR_DESC", 'C', 50},
    {"ERR_DATE", 'D', 8},
    {"ERR_TIME", 'C', 10},
    {"ERR_NEXT", 'N', 8},
    {"ERRORS", 'N', 4},
    {"WAITING", 'N', 6},
    {"REPORTS", 'N', 4},
    {"SENDLIST", 'M', 10},
    {"SENT", 'N', 7},
    {"LASTDATE", 'D', 8},
    {"LASTTIME", 'C', 8},
    {"FILEDATE", 'D', 8},
    {"FILETIME", 'C', 8},
    {"COPIES", 'N', 2},
    {"SERVERID", 'C', 20},
    {"SENDDATE", 'D', 8},
    {"SENDTIME", 'C', 8},
    {"SERVCTR", 'C', 10},
    {"ACCTMGR", 'C', 10},
    {"SITEGROUP", 'C', 10},
    {"FAXSERVER", 'C', 20},
};

} // namespace

std::span<const ColumnSpec> FaxQColumns() { return kColumns; }

void FaxQ_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void FaxQ_Table::PostRec() {
  CheckActive("PostRec");
  // The longest key just fits the column: 6 for SITE, 1 for the dash and 20 for ADDRCODE make the
  // 27 of KEY. Widening either part means widening KEY in both fax tables.
  sStr("key", vStr("site") + "-" + vStr("addrcode"));
  TZelAdsTable::PostRec();
}
