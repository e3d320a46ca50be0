// The doctors table: its columns, indexes and settings definitions as data, and its table class.
#include "tables/Doctors0.h"

#include "tables/TableSupport.h"

namespace {

// Keeps the columns, indexes and settings of the doctors table as constant arrays and derives the
// table's definitions from them. DefineFields and DefineSettings fill the lists of the base class,
// while LoadSettings reads the current record's memo into the properties inherited from
// DoctorsSettings. Open leaves the whole opening sequence to a shared helper for tables with a
// site override.
constexpr ColumnSpec kColumns[] = {
    {"DOCTOR", 'C', 10},
    {"INACTIVE", 'L', 1},
    {"DOCFIRST", 'C', 15},
    {"DOCINITIAL", 'C', 1},
    {"DOCLAST", 'C', 25},
    {"DOCTITLE", 'C', 30},
    {"POSITION", 'C', 50},
    {"DOCNAME", 'C', 60},
    {"INITIALS", 'C', 4},
    {"AUTHORID", 'C', 10},
    {"EXTRAID", 'C', 10},
    {"DEPTCODE", 'C', 40},
    {"LOCATION", 'C', 30},
    {"SPECIALTY", 'C', 35},
    {"STREET", 'C', 60},
    {"STREET2", 'C', 60},
    {"CITY", 'C', 25},
    {"STATE", 'C', 15},
    {"ZIPCODE", 'C', 10},
    {"FAXAREA", 'C', 3},
    {"FAXPHONE", 'C', 20},
    {"EMAIL", 'C', 50},
    {"PHONE", 'C', 20},
    {"WEIGHT", 'N', 6, 2},
    {"ADDRCODE", 'C', 20},
    {"SUPERDR", 'C', 10},
    {"TYPE", 'C', 15},
    {"CLERKID", 'C', 10},
    {"SCRIBE", 'C', 10},
    {"MISC", 'M', 10},
    {"NONPHYS", 'L', 1},
    {"BITMAP1", 'C', 40},
    {"BITMAP2", 'C', 40},
    {"REPT_TYPE", 'C', 15},
    {"DOCDEVICES", 'M', 10},
    {"NOTES", 'M', 10},
    {"REVQUEUE", 'C', 20},
    {"DOCREVIEW", 'L', 1},
    {"EXTRA1", 'C', 50},
    {"EXTRA2", 'C', 50},
    {"EXTRA3", 'C', 50},
    {"EXTRA4", 'C', 50},
    {"EXTRA5", 'C', 50},
    {"EXTRA6", 'C', 50},
    {"ELECSIG", 'L', 1},
    {"ESIGGROUP", 'C', 15},
    {"ESIGSIGN", 'L', 1},
    {"ESIGGRP1", 'C', 15},
    {"ESIGGRP2", 'C', 15},
    {"ESIGDOC", 'C', 10},
    {"ESIGALL", 'L', 1},
    {"ESIGSTART", 'D', 8},
    {"VRActive", 'L', 1},
    {"VRFilter", 'M', 10},
    {"VRDeptCode", 'C', 40},
    {"VRDraftQ", 'N', 5, 2},
    {"VRReportingGroup", 'C', 20},
    {"VRGender", 'C', 1},
    {"ConcordDictatorID", 'C', 10},
};

// The upper() parts make the name indexes ignore case, so Smith and SMITH sort together, and a
// value looked up through them has to be in upper case to match. Only DOCTOR is unique; several
// doctors may share a name, an AUTHORID or an ESIGGROUP.
constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "DOCTOR", IndexUnique},
    {"DOCLAST", "upper(DOCLAST);upper(DOCFIRST)"},
    {"DOCNAME", "upper(DOCNAME)"},
    {"AUTHORID", "AUTHORID"},
    {"EXTRAID", "EXTRAID"},
    {"ESIGGROUP", "ESIGGROUP"},
};

// Built from the macro list that also produces the properties and their reads, so keys and order
// agree between them.
constexpr SettingSpec kSettings[] = {
    QORV_DOCTORS_SETTINGS(QORV_SETTING_SPEC, QORV_SETTING_SPEC_ONLY, QORV_SETTING_HEADING)
};

} // namespace

std::span<const ColumnSpec> DoctorsColumns() { return kColumns; }
std::span<const IndexSpec> DoctorsIndexes() { return kIndexes; }
std::span<const SettingSpec> DoctorsSettingSpecs() { return kSettings; }

void Doctors_Table::DefineFields() {
  // Without this, a repeated call would begin with the columns of the earlier one.
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

// Assigns the complete list, so calling it again replaces the definitions instead of adding to
// them.
void Doctors_Table::DefineSettings() { SettingsDefinitions = SettingDefinitionStrings(kSettings); }

void Doctors_Table::LoadSettings() {
  // The memo lines must be in place before ReadSettings looks up the keys in them.
  SaveMemoToStrings("misc");
  ReadSettings(*this);
}

void Doctors_Table::Open(int serverType, const std::string& folder) {
  // The helper receives the table itself and kIndexes, so no separate DefineIndexes or OpenTable
  // call is made here.
  OpenSiteOverrideTable(*this, serverType, folder, "docsite", "doctors", "Doctors", kIndexes);
}
