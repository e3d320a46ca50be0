// The user accounts table: its columns, indexes and settings definitions as data, and its table
// class.
#include "tables/Users0.h"

#include "core/Global.h"

#include "tables/TableSupport.h"

namespace {

// Holds the schema of the user accounts and ties it to the table class. The columns and indexes
// pass through the shared resolving step, where only USERS_ID changes with the Source code.
// Settings do not have columns of their own: they live as lines in the Misc memo, and LoadSettings
// copies them into properties for the current record. Open adds the workstation password when the
// table is a local copy for Source "3", and must do so before the table is opened.
constexpr ColumnSpec kColumns[] = {
    {"USERS_ID", 'A', 1, 0, ColumnRule::RecordId},
    {"Domain", 'C', 5},
    {"Scribe", 'C', 10},
    {"Site", 'C', 6},
    {"LoginID", 'C', 20},
    {"Password", 'C', 15},
    {"Title", 'C', 20},
    {"UserType", 'C', 10},
    {"UserGrp", 'C', 20},
    {"ServCtr", 'C', 10},
    {"ScribeMgr", 'C', 10},
    {"Managing", 'C', 10},
    {"AcctMgr", 'C', 10},
    {"SiteGroup", 'C', 10},
    {"Manager", 'C', 10},
    {"Macros", 'L', 1},
    {"eDoctor", 'C', 10},
    {"Misc", 'M', 10},
    {"Inactive", 'L', 1},
    {"MaxRecords", 'N', 6},
    {"Sites", 'M', 10},
    {"ReptCat", 'M', 10},
    {"Program", 'C', 20},
    {"CalcCode", 'C', 15},
    {"EditCalc", 'C', 15},
    {"ProofCalc", 'C', 15},
    {"VREditCalc", 'C', 15},
    {"QACalc", 'C', 15},
    {"Rate", 'N', 14, 8},
    {"EditRate", 'N', 14, 8},
    {"ProofRate", 'N', 14, 8},
    {"VREditRate", 'N', 14, 8},
    {"QARate", 'N', 14, 8},
    {"BillRate", 'N', 14, 8},
    {"Name", 'C', 40},
    {"Initials", 'C', 4},
    {"Address1", 'C', 50},
    {"Address2", 'C', 50},
    {"City", 'C', 25},
    {"State", 'C', 15},
    {"Zipcode", 'C', 10},
    {"Phone", 'C', 20},
    {"SSN", 'C', 15},
    {"BirthDt", 'D', 8},
    {"HireDate", 'D', 8},
    {"EmpNo", 'C', 20},
    {"EmerName", 'C', 40},
    {"EmerPhone", 'C', 20},
    {"FullPart", 'C', 1},
    {"HoursWeek", 'N', 3},
    {"Extra1", 'C', 20},
    {"Extra2", 'C', 20},
    {"ExtraFlg", 'L', 1},
    {"Email", 'C', 50},
    {"Management", 'L', 1},
    {"Editing", 'L', 1},
    {"Support", 'L', 1},
    {"Training", 'L', 1},
    {"ER", 'L', 1},
    {"Clinics", 'L', 1},
    {"HIM", 'L', 1},
    {"Radiology", 'L', 1},
    {"Pathology", 'L', 1},
    {"VoiceRec", 'L', 1},
    {"ForeignDrs", 'L', 1},
    {"QC", 'L', 1},
    {"SkillNotes", 'M', 10},
    {"RevPool", 'C', 20},
    {"AltRevPool", 'M', 10},
    {"MaxReports", 'N', 3},
    {"RevMethod", 'C', 10},
    {"RevQueue", 'C', 20},
    {"RUserPool", 'M', 10},
    {"BtchFilter", 'M', 10},
    {"ReqWrkPool", 'L', 1},
    {"ReqFilter", 'L', 1},
    {"WorkPool", 'C', 20},
    {"AltWrkPool", 'M', 10},
    {"ListenOnly", 'L', 1},
    {"DLMethod", 'C', 10},
    {"MaxManual", 'N', 3},
    {"MaxAuto", 'N', 3},
    {"NoStrtStop", 'L', 1},
    {"VUserPool", 'M', 10},
    {"NoActiveX", 'L', 1},
    {"WebModes", 'M', 10},
    {"StartDate", 'D', 8},
    {"LoggedIn", 'L', 1},
    {"LoginDate", 'D', 8},
    {"LoginTime", 'C', 8},
    {"LogoutDate", 'D', 8},
    {"LogoutTime", 'C', 8},
    {"Attempts", 'N', 3},
    {"LastPWChg", 'D', 8},
    {"Suspended", 'L', 1},
    {"SuspendDT", 'D', 8},
    {"SuspendTM", 'C', 8},
    {"PWList", 'M', 10},
    {"ResetPW", 'L', 1},
    {"Version", 'C', 5},
    {"Build", 'C', 10},
    {"RemVersion", 'C', 5},
    {"RemBuild", 'C', 10},
    {"FEEDBACK", 'L', 1},
    {"COMMITMENT", 'N', 9},
    {"DateModified", 'T', 8},
    {"MOBILEUSER", 'L', 1},
};

// SCRIBE alone must be unique across the whole table, whatever the domain or site. A LOGINID has
// to be unique only within its domain and site, so "anna" may exist at two sites and a lookup by
// login needs all three values.
constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "SCRIBE", IndexUnique},
    {"LOGINID", "DOMAIN;SITE;LOGINID", IndexUnique},
    {"NAME", "NAME"},
    {"TITLE", "TITLE"},
    {"DOCTOR", "SITE;EDOCTOR"},
    {"USERS_ID", "USERS_ID"},
};

// Built from the list that also produces the UsersSettings members. The entries keep the order of
// that list, so moving a line there moves the setting in the definitions as well.
constexpr SettingSpec kSettings[] = {
    QORV_USERS_SETTINGS(QORV_SETTING_SPEC, QORV_SETTING_SPEC_ONLY, QORV_SETTING_HEADING)
};

} // namespace

// The spans point at constant arrays that live as long as the program, so callers may keep them;
// the arrays themselves stay private to this source file.
std::span<const ColumnSpec> UsersColumns() { return kColumns; }
std::span<const IndexSpec> UsersIndexes() { return kIndexes; }
std::span<const SettingSpec> UsersSettingSpecs() { return kSettings; }

// The list is emptied before it is filled, since DefineColumns only adds. The context is read anew
// on each call, so a changed Source code or local-client flag shows up the next time the fields
// are defined.
void Users_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void Users_Table::DefineSettings() { SettingsDefinitions = SettingDefinitionStrings(kSettings); }

// The properties hold one record's values at a time. After moving to another record they still
// describe the earlier one until this runs again.
void Users_Table::LoadSettings() {
  SaveMemoToStrings("misc");
  ReadSettings(*this);
}

// The password is set between PrepareTable and OpenTable, and only when both conditions hold;
// otherwise TablePassword is left as it was. LocalTablePassword raises on a blank installation
// password, which leaves the table prepared but not opened.
void Users_Table::Open(int serverType, const std::string& folder) {
  PrepareTable(serverType, true, folder, "Users", 512);
  DefineIndexes(*this, kIndexes, CurrentSchemaContext());
  // The local copy of a Source "3" client is kept encrypted.
  if (SourceIs3() && gLocalClient) TablePassword = LocalTablePassword();
  OpenTable();
}
