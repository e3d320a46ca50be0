// The doctors table: its columns, indexes and settings definitions as data, and its table class.
#include "tables/Doctors0.h"

#include "tables/TableSupport.h"

namespace {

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

constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "DOCTOR", IndexUnique},
    {"DOCLAST", "upper(DOCLAST);upper(DOCFIRST)"},
    {"DOCNAME", "upper(DOCNAME)"},
    {"AUTHORID", "AUTHORID"},
    {"EXTRAID", "EXTRAID"},
    {"ESIGGROUP", "ESIGGROUP"},
};

constexpr SettingSpec kSettings[] = {
    {"DictatingNotAllowed", "Not allowed to be Dictating doctor", "b", "1", "n", "y", "", "This provider is not allowed to be the Dictating physician on the RDS"},
    {"AttendingNotAllowed", "Not allowed to be Attending doctor", "b", "1", "n", "y", "", "This provider is not allowed to be the Attending physician on the RDS"},
    {"AttendingRequired", "Requires an Attending physician", "b", "1", "n", "y", "", "The provider requires an attending physician to be entered on the RDS"},
    {"Epicare", "EpicCare code", "c", "1", "n", "y", "0", "0=Use value of u.Epiccare, 1=Always, 2=Never"},
    {"DictationMethod", "Dictation Method", "c", "1", "n", "y", "", "T=Telephone, H=Handheld, P=PC"},
    {"ProviderReviewFilter", "Provider Review Filter", "c", "100", "n", "y", "", "Filter to be used to determine what reports go on Provider Review. Example: DOCTOR=\"1234\""},
    {"SonavelSiteOverride", "Sonavel Export Site", "c", "10", "n", "y", "", "When Exporting to Sonavel, Site code to use. Default is current site."},
    {"SonavelWorkType", "Sonavel Export WorkType", "c", "10", "n", "y", "0", "When Exporting to Sonavel, WorkType to use. Default is 0."},
    {"RerouteORVEX", "Reroute ORVEX Documents to Site Review", "b", "1", "n", "y", "", "This will Render the ORVEX document and sent SR instead of MT"},
};

} // namespace

std::span<const ColumnSpec> DoctorsColumns() { return kColumns; }
std::span<const IndexSpec> DoctorsIndexes() { return kIndexes; }
std::span<const SettingSpec> DoctorsSettingSpecs() { return kSettings; }

void Doctors_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void Doctors_Table::DefineSettings() { SettingsDefinitions = SettingDefinitionStrings(kSettings); }

void Doctors_Table::LoadSettings() {
  SaveMemoToStrings("misc");
  ReadSettings(*this);
}

void Doctors_Table::Open(int serverType, const std::string& folder) {
  OpenSiteOverrideTable(*this, serverType, folder, "docsite", "doctors", "Doctors", kIndexes);
}
