// The calculation codes table (line-count and billing rules of a domain): its columns, indexes and
// settings definitions as data, and its table class.
#include "tables/Calcs0.h"

#include "tables/TableSupport.h"

namespace {

// Describes the calculation codes as constant arrays and sets up a table from them in stages:
// DefineFields and DefineSettings fill the definition lists, Open attaches the indexes and opens
// the file, and LoadSettings then reads the memo of whichever record is current. The free
// functions return the same arrays to code that has no table object.
constexpr ColumnSpec kColumns[] = {
    {"CALCS_ID", 'A', 1, 0, ColumnRule::RecordId},
    {"Domain", 'C', 5},
    {"Site", 'C', 6},
    {"Code", 'C', 15},
    {"CalcType", 'C', 10},
    {"Inactive", 'L', 1},
    {"Desc", 'C', 40},
    {"NONBLANKS", 'L', 1},
    {"BLANKS", 'L', 1},
    {"RETURNS", 'L', 1},
    {"TABS", 'L', 1},
    {"PROTECTED", 'L', 1},
    {"DEMOFIELDS", 'L', 1},
    {"HEADER", 'L', 1},
    {"FOOTER", 'L', 1},
    {"EACHPAGE", 'L', 1},
    {"EXTRAFLG", 'L', 1},
    {"USEFORMWHT", 'L', 1},
    {"USEDOCWHT", 'L', 1},
    {"MAXBLANKS", 'N', 2},
    {"Units", 'C', 8},
    {"CPL", 'N', 14, 8},
    {"Rate", 'N', 14, 8},
    {"StatRate", 'N', 14, 8},
    {"ProtectRate", 'N', 14, 8},
    {"EditRate", 'N', 14, 8},
    {"ProofRate", 'N', 14, 8},
    {"QARate", 'N', 14, 8},
    {"VREditRate", 'N', 14, 8},
    {"VRBillRate", 'N', 14, 8},
    {"Custom", 'C', 5},
    {"BonusCode", 'C', 5},
    {"BonusParam", 'M', 10},
    {"Misc", 'M', 10},
    {"StopDate", 'D', 8},
    {"NewCalc", 'C', 15},
    {"DateModified", 'T', 8},
};

// PRIMARY joins two columns and is marked unique: the same code may occur in two domains, but not
// twice in one. SITE and CALCS_ID carry no such mark.
constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "DOMAIN;CODE", IndexUnique},
    {"SITE", "SITE"},
    {"CALCS_ID", "CALCS_ID"},
};

constexpr SettingSpec kSettings[] = {
    QORV_CALCS_SETTINGS(QORV_SETTING_SPEC, QORV_SETTING_SPEC_ONLY, QORV_SETTING_HEADING)
};

} // namespace

std::span<const ColumnSpec> CalcsColumns() { return kColumns; }
std::span<const IndexSpec> CalcsIndexes() { return kIndexes; }
std::span<const SettingSpec> CalcsSettingSpecs() { return kSettings; }

void Calcs_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void Calcs_Table::DefineSettings() { SettingsDefinitions = SettingDefinitionStrings(kSettings); }

// The properties describe the record that was current at the call. Each one is read with its own
// default, such as 0.0 for LatePenaltyRatePerLine and false for NoCalculations.
void Calcs_Table::LoadSettings() {
  SaveMemoToStrings("misc");
  ReadSettings(*this);
}

void Calcs_Table::Open(int serverType, const std::string& folder) {
  PrepareTable(serverType, true, folder, "CALCS", 512);
  // Placed between the two calls because the table must be prepared for this folder and file
  // first, and OpenTable needs the index definitions in place.
  DefineIndexes(*this, kIndexes, CurrentSchemaContext());
  OpenTable();
}
