// The user groups table (access rights and password rules): its columns, indexes and settings
// definitions as data, and its table class.
#include "tables/UserGrp0.h"

#include "core/Global.h"

#include "tables/TableSupport.h"

namespace {

// Holds the user group schema and connects it to the table class. The columns and indexes are
// resolved against the current schema context, while the settings come from one macro list that
// also generates the properties and their reader. Open works in a fixed order of prepare, index,
// password and open, and LoadSettings refreshes the properties from the current record's memo.
constexpr ColumnSpec kColumns[] = {
    {"USERGRP_ID", 'A', 1, 0, ColumnRule::RecordId},
    {"DOMAIN", 'C', 5},
    {"SITE", 'C', 6},
    {"NAME", 'C', 20},
    {"INACTIVE", 'L', 1},
    {"DESC", 'C', 30},
    {"FILEACCESS", 'M', 10},
    {"PROGRAMS", 'M', 10},
    {"FUNCTIONS", 'M', 10},
    {"MISC", 'M', 10},
    {"SearchDlg", 'L', 1},
    {"StrtAtSrch", 'L', 1},
    {"UsePrtDlg", 'L', 1},
    {"SrchSite", 'C', 6},
    {"NoAbortSpl", 'L', 1},
    {"NoStopClk", 'L', 1},
    {"NoDefDist", 'L', 1},
    {"VerifyDate", 'L', 1},
    {"TimeOut", 'N', 3},
    {"NOREJECT", 'L', 1},
    {"NoRDSifINF", 'L', 1},
    {"Sites", 'M', 10},
    {"Statuses", 'M', 10},
    {"LogAccEvn", 'L', 1},
    {"AccessLvl", 'C', 8},
    {"AccessDays", 'N', 4},
    {"EditDays", 'N', 4},
    {"RestrictDR", 'L', 1},
    {"ReptCat", 'M', 10},
    {"SearchTbls", 'M', 10},
    {"Manager", 'C', 10},
    {"RevQueues", 'M', 10},
    {"MinPWLen", 'N', 2},
    {"PWAlpha", 'L', 1},
    {"PWCase", 'L', 1},
    {"PWCaseSen", 'L', 1},
    {"PWNumeric", 'L', 1},
    {"PWSpecial", 'L', 1},
    {"PWExpire", 'N', 4},
    {"NoPWReuse", 'L', 1},
    {"MaxAttempt", 'N', 2},
    {"DateModified", 'T', 8},
};

// SITE is not part of the unique key, so two groups of one domain cannot share a NAME even when
// their sites differ.
constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "DOMAIN;NAME", IndexUnique},
    {"SITE", "SITE"},
    {"USERGRP_ID", "USERGRP_ID"},
};

// Expands the same list that declares the UserGrpSettings properties, so a setting added there
// reaches the definitions, the property and the reader together.
constexpr SettingSpec kSettings[] = {
    QORV_USERGRP_SETTINGS(QORV_SETTING_SPEC, QORV_SETTING_SPEC_ONLY, QORV_SETTING_HEADING)
};

} // namespace

std::span<const ColumnSpec> UserGrpColumns() { return kColumns; }
std::span<const IndexSpec> UserGrpIndexes() { return kIndexes; }
std::span<const SettingSpec> UserGrpSettingSpecs() { return kSettings; }

void UserGrp_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void UserGrp_Table::DefineSettings() { SettingsDefinitions = SettingDefinitionStrings(kSettings); }

void UserGrp_Table::LoadSettings() {
  // The memo has to be split into lines first, because ReadSettings takes its values from them
  // through this table object.
  SaveMemoToStrings("misc");
  ReadSettings(*this);
}

// On a local client with Source "3", a blank installation password raises before OpenTable, so the
// table is not opened without one.
void UserGrp_Table::Open(int serverType, const std::string& folder) {
  PrepareTable(serverType, true, folder, "UserGrp", 512);
  DefineIndexes(*this, kIndexes, CurrentSchemaContext());
  // The local copy of a Source "3" client is kept encrypted.
  if (SourceIs3() && gLocalClient) TablePassword = LocalTablePassword();
  OpenTable();
}
