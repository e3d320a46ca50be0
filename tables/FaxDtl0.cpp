// The fax details table (reports of a fax destination): its columns as data, and its table class.
#include "tables/FaxDtl0.h"

#include "tables/TableSupport.h"

namespace {

// Defines the columns of the fax details and keeps KEY in step with SITE and ADDRCODE. PostRec
// rebuilds the key before the base class stores the record, so callers need to set only the two
// parts. The fax queue table builds its key the same way, which gives a destination the same key
// in both tables.
constexpr ColumnSpec kColumns[] = {
    {"SITE", 'C', 6},
    {"ADDRCODE", 'C', 20},
    {"KEY", 'C', 27},
    {"STATUS", 'C', 12},
    {"FILEDATE", 'D', 8},
    {"FILETIME", 'C', 8},
    {"REPORTKEY", 'C', 30},
    {"REPTSITE", 'C', 6},
    {"SCRIBE", 'C', 10},
    {"TRANS_DATE", 'D', 8},
    {"TRANS_TIME", 'C', 8},
    {"PTNAME", 'C', 40},
    {"REPT_TYPE", 'C', 15},
    {"ACCTNO", 'C', 20},
    {"MRUN", 'C', 20},
    {"QORVJOB", 'C', 12},
    {"ORIGJOB", 'C', 12},
    {"VISITDT", 'D', 8},
    {"DOCTOR", 'C', 10},
    {"DOCNAME", 'C', 40},
    {"DICT_DATE", 'D', 8},
    {"NAME", 'C', 50},
    {"SITE_CHARS", 'N', 10},
    {"SITE_LINES", 'N', 9, 2},
    {"SENT_DATE", 'D', 8},
    {"SENT_TIME", 'C', 8},
    {"PAGES", 'N', 5},
};

} // namespace

std::span<const ColumnSpec> FaxDtlColumns() { return kColumns; }

void FaxDtl_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void FaxDtl_Table::PostRec() {
  CheckActive("PostRec");
  // Replaces whatever the caller put in the key.
  sStr("key", vStr("site") + "-" + vStr("addrcode"));
  TZelAdsTable::PostRec();
}
