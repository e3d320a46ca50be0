// The system record table (one record per domain): its columns, indexes and settings definitions
// as data, and its table class.
#include "tables/Sys0.h"

#include "core/Global.h"
#include "util/DateUtils.h"

#include "tables/TableSupport.h"

namespace {

// Holds the columns, indexes and settings of the system record table as constant data and applies
// them to the table object. Open does more than open the file: it also loads the settings from the
// memo and may set the time zone used by the rest of the program. It therefore has to run before
// code that depends on those settings or on local times.
constexpr ColumnSpec kColumns[] = {
    {"SYS_ID", 'A', 1, 0, ColumnRule::RecordId},
    {"Domain", 'C', 5},
    {"DomainName", 'C', 40},
    {"DomPrefix", 'C', 1},
    {"Misc", 'M', 10},
    {"LastVJob", 'N', 9},
    {"VoiceKeep", 'N', 5},
    {"ArchKeep", 'N', 5},
    {"RIndexKeep", 'N', 5},
    {"StatsKeep", 'N', 5},
    {"SArchKeep", 'N', 5},
    {"FaxKeep", 'N', 5},
    {"ULogKeep", 'N', 5},
    {"Abbrev", 'M', 10},
    {"TimeZone", 'C', 5},
    {"NoDST", 'L', 1},
    {"AdjustTZ", 'L', 1},
    {"BackupPath", 'C', 60},
    {"LastBackDt", 'D', 8},
    {"LastBackTm", 'C', 8},
    {"VBackPath", 'C', 60},
    {"VArchPath", 'C', 60},
    {"VCVFPath", 'C', 60},
    {"RenderPath", 'C', 60},
    {"RenderPathConcord", 'C', 60},
    {"RArchPath", 'C', 60},
    {"RemVersion", 'C', 5},
    {"RemBuild", 'C', 10},
    {"InstallURL", 'C', 50},
    {"WebPortURL", 'C', 50},
    {"SuperPW", 'C', 15},
    {"DefaultPW", 'C', 15},
    {"RevQueues", 'M', 10},
    {"ProofQues", 'M', 10},
    {"MMWorkTyps", 'M', 10},
    {"RestoreHrs", 'N', 6, 2},
    {"TATWarnHrs", 'N', 6, 2},
    {"SysZipName", 'C', 60},
    {"USysZipName", 'C', 60},
    {"QAErrorDef", 'M', 10},
    {"Titles", 'M', 10},
    {"ServCtrs", 'M', 10},
    {"ScribeMgrs", 'M', 10},
    {"Managers", 'M', 10},
    {"AcctMgrs", 'M', 10},
    {"SiteGroups", 'M', 10},
    {"MaxRecords", 'I', 4},
    {"DateModified", 'T', 8},
    {"StaticCDA", 'M', 10},
    {"MainName", 'C', 50},
    {"MainStreet", 'C', 60},
    {"MainStreet2", 'C', 60},
    {"MainCity", 'C', 25},
    {"MainState", 'C', 15},
    {"MainZipCode", 'C', 10},
    {"MainPhone", 'C', 20},
    {"MainEmail", 'C', 50},
    {"MainFax", 'C', 20},
    {"BillingName", 'C', 50},
    {"BillingStreet", 'C', 60},
    {"BillingStreet2", 'C', 60},
    {"BillingCity", 'C', 25},
    {"BillingState", 'C', 15},
    {"BillingZipCode", 'C', 10},
};

// DOMAIN is unique, which keeps the table to one record per domain.
constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "DOMAIN", IndexUnique},
    {"SYS_ID", "SYS_ID"},
};

// This list has only S entries, so each element comes from QORV_SETTING_SPEC; the other two macros
// are passed because the list takes three.
constexpr SettingSpec kSettings[] = {
    QORV_SYS_SETTINGS(QORV_SETTING_SPEC, QORV_SETTING_SPEC_ONLY, QORV_SETTING_HEADING)
};

} // namespace

std::span<const ColumnSpec> SysColumns() { return kColumns; }
std::span<const IndexSpec> SysIndexes() { return kIndexes; }
std::span<const SettingSpec> SysSettingSpecs() { return kSettings; }

void Sys_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void Sys_Table::DefineSettings() { SettingsDefinitions = SettingDefinitionStrings(kSettings); }

void Sys_Table::LoadSettings() {
  // The lines must be in place before ReadSettings looks up its keys. The column is declared as
  // "Misc", so this relies on names matching without regard to case.
  SaveMemoToStrings("misc");
  ReadSettings(*this);
}

void Sys_Table::Open(int serverType, const std::string& folder) {
  PrepareTable(serverType, true, folder, "Sys", 512);
  DefineIndexes(*this, kIndexes, CurrentSchemaContext());
  OpenTable();
  // Settings come from the current record, so they are read only once the table is open. The zone
  // step that follows needs at least one record, a source other than SourceIs1 and a true
  // ADJUSTTZ; otherwise the zone is left as it was. TimeZone and NODST are columns here, not memo
  // settings.
  LoadSettings();
  // From here on every date and time the system stamps is in the installation's zone.
  if (Engine().RecordCount() > 0 && !SourceIs1() && vBool("ADJUSTTZ"))
    SetSiteTimeZone(vStr("TimeZone"), vBool("NODST"));
}
