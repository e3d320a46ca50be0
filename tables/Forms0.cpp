// The report forms table (page layout, header, footer and options of a form): its columns, indexes
// and settings definitions as data, and its table class.
#include "tables/Forms0.h"

#include "tables/TableSupport.h"

namespace {

// Holds the layout of the report forms table as constant arrays for columns, indexes and settings,
// and builds the table's definitions from them. DefineFields and DefineSettings fill the base
// class lists, and Open prepares the table, defines the indexes and then opens it. Once a record
// is current, LoadSettings reads the options in its Misc memo into properties. The same arrays are
// available to other code through the three span functions.
constexpr ColumnSpec kColumns[] = {
    {"FORMS_ID", 'A', 1, 0, ColumnRule::RecordId},
    {"Domain", 'C', 5},
    {"Site", 'C', 6},
    {"FormCode", 'C', 15},
    {"SpeedCode", 'C', 1},
    {"FormDesc", 'C', 30},
    {"WorkType", 'C', 8},
    {"Addendum", 'L', 1},
    {"Inactive", 'L', 1},
    {"Fields", 'M', 10},
    {"Misc", 'M', 10},
    {"Extra1", 'C', 50},
    {"Extra2", 'C', 50},
    {"Scribe", 'C', 10},
    {"NoMPISrch", 'L', 1},
    {"RevQueue", 'C', 20},
    {"Notes", 'M', 10},
    {"PageWidth", 'N', 6, 2},
    {"PageHeight", 'N', 6, 2},
    {"Left_Marg", 'N', 6, 2},
    {"Right_Marg", 'N', 6, 2},
    {"Top_Marg", 'N', 6, 2},
    {"Bot_Marg", 'N', 6, 2},
    {"Left2_Marg", 'N', 6, 2},
    {"Right2_Mar", 'N', 6, 2},
    {"Top2_Marg", 'N', 6, 2},
    {"Bot2_Marg", 'N', 6, 2},
    {"Head_Marg", 'N', 6, 2},
    {"Foot_Marg", 'N', 6, 2},
    {"FontName", 'C', 25},
    {"PointSize", 'N', 5, 1},
    {"TabSize", 'N', 6, 2},
    {"RTF_Head", 'M', 10},
    {"RTF_Body", 'M', 10},
    {"RTF_Foot", 'M', 10},
    {"RTF_PgFoot", 'M', 10},
    {"RTF_Head2", 'M', 10},
    {"RTF_PgFoot2", 'M', 10},
    {"NoInsFoot", 'L', 1},
    {"Landscape", 'L', 1},
    {"NoPg2Head", 'L', 1},
    {"NoPg1Head", 'L', 1},
    {"Use1stHead", 'L', 1},
    {"Use1stFoot", 'L', 1},
    {"HideFormat", 'L', 1},
    {"BMPFile", 'C', 60},
    {"BMPTop", 'N', 6, 2},
    {"BMPLeft", 'N', 6, 2},
    {"BMPPg1Only", 'L', 1},
    {"AutoPgNum", 'L', 1},
    {"AutoPgLoc", 'C', 6},
    {"AutoPgSkip", 'L', 1},
    {"OrphanCtrl", 'C', 10},
    {"MinLines", 'N', 4},
    {"NoCCList", 'L', 1},
    {"PrtPause", 'L', 1},
    {"PrtPrompt", 'C', 80},
    {"HoldInc", 'L', 1},
    {"HoldDemo", 'L', 1},
    {"HoldExpr", 'M', 10},
    {"Distrib", 'M', 10},
    {"IFDesc", 'C', 50},
    {"CCDevice", 'C', 20},
    {"RemSite", 'C', 6},
    {"PaperType", 'C', 10},
    {"StaticCDA", 'M', 10},
    {"ElecSig", 'L', 1},
    {"ESigDist", 'L', 1},
    {"ESigPrompt", 'L', 1},
    {"ESigPre", 'L', 1},
    {"ESigPost", 'L', 1},
    {"ESigCC", 'C', 10},
    {"SubjField", 'C', 1},
    {"MPILookup", 'C', 1},
    {"VoiceField", 'C', 10},
    {"NormGoal", 'N', 5, 1},
    {"StatGoal", 'N', 5, 1},
    {"SiteCalc", 'C', 15},
    {"TranCalc", 'C', 15},
    {"HeadChars", 'N', 5},
    {"FootChars", 'N', 5},
    {"FootLines", 'N', 5},
    {"StatCode", 'C', 10},
    {"StatDesc", 'C', 30},
    {"AutoAging", 'N', 6, 2},
    {"Weight", 'N', 6, 2},
    {"NoCount", 'L', 1},
    {"VRActive", 'L', 1},
    {"VRUseAME", 'C', 1},
    {"VRQorvEdit", 'L', 1},
    {"VRNoFooter", 'L', 1},
    {"MMWorkType", 'C', 30},
    {"ConcordWorkType", 'C', 30},
    {"VRNoReFMT", 'L', 1},
    {"VRNoRemBL", 'L', 1},
    {"DateModified", 'T', 8},
};

// A form code is unique within its site only. Speed codes and work types may repeat; forms of a
// site that share a speed code are ordered by form code, the last part of that index. The
// expressions write SITE and FORMCODE for the columns declared as Site and FormCode, so they rely
// on column names being matched without regard to case.
constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "SITE;FORMCODE", IndexUnique},
    {"SPEEDCODE", "SITE;SPEEDCODE;FORMCODE"},
    {"WORKTYPE", "SITE;WORKTYPE"},
    {"FORMS_ID", "FORMS_ID"},
};

// The three macro arguments handle the three kinds of entry in the list: settings the class reads,
// settings it only defines, and headings.
constexpr SettingSpec kSettings[] = {
    QORV_FORMS_SETTINGS(QORV_SETTING_SPEC, QORV_SETTING_SPEC_ONLY, QORV_SETTING_HEADING)
};

} // namespace

// The span refers to the constant array itself, which lasts as long as the program, so a caller
// may keep it without copying.
std::span<const ColumnSpec> FormsColumns() { return kColumns; }
std::span<const IndexSpec> FormsIndexes() { return kIndexes; }
std::span<const SettingSpec> FormsSettingSpecs() { return kSettings; }

void Forms_Table::DefineFields() {
  // Emptied first, so the columns of an earlier call do not stay in the list.
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void Forms_Table::DefineSettings() { SettingsDefinitions = SettingDefinitionStrings(kSettings); }

void Forms_Table::LoadSettings() {
  // Fetches the memo of the current record, so the properties describe the record that was current
  // at this call. It must precede ReadSettings, which would otherwise work on the lines of an
  // earlier memo.
  SaveMemoToStrings("misc");
  // The table passes itself as the reader: it supplies the values and also holds the properties
  // that receive them.
  ReadSettings(*this);
}

void Forms_Table::Open(int serverType, const std::string& folder) {
  PrepareTable(serverType, true, folder, "Forms", 512);
  // Needs the prepared table and must be done before OpenTable, which opens it with these indexes.
  DefineIndexes(*this, kIndexes, CurrentSchemaContext());
  OpenTable();
}
