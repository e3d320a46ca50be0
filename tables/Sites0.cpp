// The sites table (one record per site): its columns, indexes and settings definitions as data,
// and its table class.
#include "tables/Sites0.h"

#include "tables/TableSupport.h"

namespace {

// Holds the layout of the site table as constant arrays and hands it to the shared table code.
// DefineFields and DefineSettings turn the arrays into definitions on the table object, while the
// three span functions offer the same arrays to other callers. Open prepares the table, defines
// its indexes, opens it and then may narrow it with a user filter. LoadSettings and
// WorkTypeDescription both load a memo of the current record into the same setting lines, so the
// later call decides what those lines hold.
constexpr ColumnSpec kColumns[] = {
    {"SITES_ID", 'A', 1, 0, ColumnRule::RecordId},
    {"DOMAIN", 'C', 5},
    {"SITE", 'C', 6},
    {"SITENAME", 'C', 50},
    {"SITEABBREV", 'C', 5},
    {"SITEGROUP", 'C', 10},
    {"ACCTMGR", 'C', 10},
    {"DEF_REPT", 'C', 15},
    {"REMSITE", 'C', 6},
    {"CCDEVICE", 'C', 20},
    {"CC_CopyTo", 'C', 25},
    {"DupSites", 'C', 40},
    {"TimeZone", 'C', 5},
    {"AdjustedTZ", 'C', 5},
    {"DBPath", 'C', 60},
    {"LogoSize", 'C', 10},
    {"Graphics", 'L', 1},
    {"Scribe", 'C', 10},
    {"WorkTypes", 'M', 10},
    {"ESignGrps", 'M', 10},
    {"Abbrev", 'M', 10},
    {"NOTES", 'M', 10},
    {"Misc", 'M', 10},
    {"INACTIVE", 'L', 1},
    {"NoLookup", 'L', 1},
    {"SiteReview", 'L', 1},
    {"SiteDown", 'L', 1},
    {"DisableFax", 'L', 1},
    {"NoSignInc", 'L', 1},
    {"NoSignDat", 'L', 1},
    {"ADDRESS", 'C', 60},
    {"CITY", 'C', 25},
    {"STATE", 'C', 15},
    {"ZIP", 'C', 10},
    {"PHONE", 'C', 20},
    {"ADT_IF", 'L', 1},
    {"MPILookup", 'C', 1},
    {"MPIUpdt", 'L', 1},
    {"MPISearch", 'L', 1},
    {"MPIField", 'C', 10},
    {"MPIFacil", 'C', 15},
    {"MPIConfrm", 'L', 1},
    {"AcctnoFld", 'C', 15},
    {"MrunFld", 'C', 15},
    {"OrdernoFld", 'C', 15},
    {"CONFIRM", 'L', 1},
    {"PROMPTFRM", 'L', 1},
    {"IncMarker", 'C', 15},
    {"calccode", 'C', 15},
    {"trancalc", 'C', 15},
    {"NDCalcCode", 'C', 15},
    {"VRCalcCode", 'C', 15},
    {"TATField", 'C', 10},
    {"TATStatus", 'M', 10},
    {"NoCount", 'L', 1},
    {"NORMGOAL", 'N', 5, 1},
    {"STATGOAL", 'N', 5, 1},
    {"BillingStops", 'M', 10},
    {"FaxCovFrm", 'C', 15},
    {"DOCSite", 'C', 6},
    {"FORMSite", 'C', 6},
    {"DEVSite", 'C', 6},
    {"DICTSite", 'C', 6},
    {"ADDRSite", 'C', 6},
    {"TempSite", 'C', 6},
    {"MPISite", 'C', 6},
    {"OrderSite", 'C', 6},
    {"UsersSite", 'C', 6},
    {"MPIKeep", 'N', 5},
    {"OrdKeep", 'N', 5},
    {"RepKeep", 'N', 5},
    {"DistKeep", 'N', 5},
    {"VRActive", 'L', 1},
    {"VRCode", 'C', 10},
    {"VRFacility", 'M', 10},
    {"VRDueDtHrs", 'N', 5, 2},
    {"VRFilter", 'M', 10},
    {"VRDefForm", 'C', 15},
    {"VRExternID", 'C', 30},
    {"VRSpaces", 'N', 2},
    {"VRManual", 'L', 1},
    {"VRVSDKTopic", 'C', 1},
    {"ConcordWorkTypes", 'M', 10},
    {"StaticCDA", 'M', 10},
    {"ORVEXActive", 'L', 1},
    {"DateModified", 'T', 8},
};

// SITE carries the unique index, so a site code identifies one record; the indexes on SITENAME and
// SITES_ID are not marked unique.
constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "SITE", IndexUnique},
    {"SITENAME", "SITENAME"},
    {"SITES_ID", "SITES_ID"},
};

constexpr SettingSpec kSettings[] = {
    QORV_SITES_SETTINGS(QORV_SETTING_SPEC, QORV_SETTING_SPEC_ONLY, QORV_SETTING_HEADING)
};

} // namespace

std::span<const ColumnSpec> SitesColumns() { return kColumns; }
std::span<const IndexSpec> SitesIndexes() { return kIndexes; }
std::span<const SettingSpec> SitesSettingSpecs() { return kSettings; }

void Sites_Table::DefineFields() {
  // Starts from an empty list, so definitions left by an earlier call are not kept beside the new
  // ones.
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void Sites_Table::DefineSettings() { SettingsDefinitions = SettingDefinitionStrings(kSettings); }

void Sites_Table::LoadSettings() {
  // The memo must be loaded first, because ReadSettings takes its values from the lines this call
  // leaves in the table.
  SaveMemoToStrings("misc");
  ReadSettings(*this);
}

void Sites_Table::Open(int serverType, const std::string& folder) {
  PrepareTable(serverType, true, folder, "SITES", 512);
  // The indexes are defined between PrepareTable and OpenTable, so they are already known when the
  // table opens.
  DefineIndexes(*this, kIndexes, CurrentSchemaContext());
  OpenTable();
  // A signed-in user sees only the sites of the user's site filter.
  if (!TableHooks().UserSiteFilter) return;
  const std::optional<std::string> filter = TableHooks().UserSiteFilter();
  // No filter and a filter of blanks are treated alike: the table stays open with every site
  // visible. Trim serves only this test; SetFilter receives the text as the hook returned it.
  if (!filter || Trim(*filter).empty()) return;
  SetFilter(*filter);
}

std::string Sites_Table::WorkTypeDescription(const std::string& workType) {
  // Properties already read from "Misc" keep their values, but a direct SettingStr call for a
  // "Misc" key would now search the work-type lines until LoadSettings runs again.
  SaveMemoToStrings("worktypes");
  if (SettingsValues.empty()) return {};
  // An unknown code yields the default "", so callers cannot tell it from an empty memo or a blank
  // description.
  return Trim(SettingStr(workType, ""));
}

std::string Sites_Table::CurrentSiteCode() { return vStr("site"); }
