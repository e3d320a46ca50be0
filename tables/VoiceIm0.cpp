// The voice import profiles table: its columns, indexes and settings definitions as data, and its
// table class.
#include "tables/VoiceIm0.h"

#include "tables/TableSupport.h"

namespace {

// Supplies the column and settings lists both as spans for callers and as input for the class's
// own definitions. DefineFields rebuilds the field list from the columns, DefineSettings turns the
// settings into definition strings, and LoadSettings fills the inherited properties from the memo.
constexpr ColumnSpec kColumns[] = {
    {"Domain", 'C', 5},
    {"Code", 'C', 20},
    {"Desc", 'C', 50},
    {"Inactive", 'L', 1},
    {"Path", 'C', 80},
    {"Format", 'C', 30},
    {"DefSite", 'C', 6},
    {"DefDoctor", 'C', 10},
    {"DefForm", 'C', 15},
    {"ConvAuthID", 'L', 1},
    {"UseOrigJob", 'L', 1},
    {"Zip", 'L', 1},
    {"NoImport", 'L', 1},
    {"DVIWTConv", 'M', 10},
    {"DVISiteFld", 'C', 15},
    {"DVISiteMap", 'M', 10},
    {"DVIMapping", 'M', 10},
    {"Export", 'L', 1},
    {"ExpProfile", 'C', 15},
    {"SiteTZList", 'M', 10},
    {"VStatus", 'C', 2},
    {"MinBytes", 'N', 6},
    {"Misc", 'M', 10},
    {"SiteMapFld", 'C', 15},
    {"SiteMap", 'M', 10},
    {"VRTraining", 'L', 1},
    {"VRDocExt", 'C', 10},
    {"VRDoctor", 'C', 10},
    {"NoDupCheck", 'L', 1},
    {"AuthPiece", 'N', 2},
    {"AuthDelim", 'C', 1},
    {"AuthDictID", 'L', 1},
    {"SitePiece", 'N', 2},
    {"SiteDelim", 'C', 1},
    {"GroupDelim", 'C', 1},
    {"GroupExpr", 'M', 10},
    {"SubjectPiece", 'N', 2},
    {"SubjectDelim", 'C', 1},
    {"SubjectField", 'C', 1},
    {"WorkTypePiece", 'N', 2},
    {"WorkTypeDelim", 'C', 1},
    {"ShowNoVoice", 'L', 1},
};

// Expands the same macro list that makes the properties and their reader in the header, so a
// setting added there appears here too and the two cannot drift apart.
constexpr SettingSpec kSettings[] = {
    QORV_VOICEIMPORT_SETTINGS(QORV_SETTING_SPEC, QORV_SETTING_SPEC_ONLY, QORV_SETTING_HEADING)
};

} // namespace

std::span<const ColumnSpec> VoiceImportColumns() { return kColumns; }
std::span<const SettingSpec> VoiceImportSettingSpecs() { return kSettings; }

void VoiceImport_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void VoiceImport_Table::DefineSettings() { SettingsDefinitions = SettingDefinitionStrings(kSettings); }

void VoiceImport_Table::LoadSettings() {
  // Must come first: ReadSettings uses this table as its reader and takes the values from the
  // memo's lines.
  SaveMemoToStrings("misc");
  ReadSettings(*this);
}
