// The quality-assurance sampling profiles table: its columns as data, and its table class.
#include "tables/QAProfi0.h"

namespace {

// Lists the columns of the sampling profiles once, for QAProfilesColumns as data and for
// DefineFields as field definitions. A record combines the selection limits of a profile with the
// outcome of its last run; the lists of sites, forms, doctors, scribes and editors are memo
// columns, so they have no fixed text width.
constexpr ColumnSpec kColumns[] = {
    {"DOMAIN", 'C', 5},
    {"QAPROFILE", 'C', 20},
    {"QADESC", 'C', 60},
    {"AUDITCAT", 'C', 10},
    {"SITES", 'M', 10},
    {"FORMS", 'M', 10},
    {"DOCTORS", 'M', 10},
    {"SCRIBES", 'M', 10},
    {"EDITORS", 'M', 10},
    {"SITEGROUP", 'C', 10},
    {"ACCTMGR", 'C', 10},
    {"USERGRP", 'C', 20},
    {"USERTYPE", 'C', 10},
    {"VRREPORT", 'L', 1},
    {"DATEFIELD", 'C', 10},
    {"FROMDATE", 'D', 8},
    {"TODATE", 'D', 8},
    {"SELECTMETH", 'C', 15},
    {"SELECTQTY", 'N', 8},
    {"AUDITTYPE", 'C', 10},
    {"FILTER", 'M', 10},
    {"STATUS", 'C', 10},
    {"LASTRUNDT", 'D', 8},
    {"LASTRUNTM", 'C', 8},
    {"LASTRUNBY", 'C', 10},
    {"LASTRUNTOT", 'N', 6},
    {"LASTERROR", 'C', 100},
};

} // namespace

std::span<const ColumnSpec> QAProfilesColumns() { return kColumns; }

void QAProfiles_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}
