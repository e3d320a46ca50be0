// The distribution addresses table: its columns, indexes and settings definitions as data, and its
// table class.
#include "tables/Address0.h"

#include "tables/TableSupport.h"

namespace {

constexpr ColumnSpec kColumns[] = {
    {"ADDRCODE", 'C', 20},
    {"INACTIVE", 'L', 1},
    {"NAME", 'C', 50},
    {"SORT", 'C', 30},
    {"FIRSTNM", 'C', 15},
    {"MINITIAL", 'C', 1},
    {"LASTNM", 'C', 25},
    {"TITLE", 'C', 30},
    {"STREET", 'C', 60},
    {"STREET2", 'C', 60},
    {"CITY", 'C', 25},
    {"STATE", 'C', 15},
    {"ZIPCODE", 'C', 10},
    {"DEPARTMENT", 'C', 40},
    {"SPECIALTY", 'C', 35},
    {"CLERKID", 'C', 10},
    {"ADDRESS1", 'C', 50},
    {"ADDRESS2", 'C', 50},
    {"ADDRESS3", 'C', 50},
    {"ADDRESS4", 'C', 50},
    {"ADDRESS5", 'C', 50},
    {"PHONE", 'C', 20},
    {"EMAIL", 'C', 50},
    {"FAXAREA", 'C', 3},
    {"FAXPHONE", 'C', 20},
    {"FAXCOVER", 'L', 1},
    {"LONGDISTH", 'L', 1},
    {"LONGDISTR", 'L', 1},
    {"NOPREFIX", 'L', 1},
    {"AUTODIST", 'C', 10},
    {"DEVICE", 'C', 20},
    {"MISC", 'M', 10},
    {"FAXSTART", 'C', 5},
    {"FAXEND", 'C', 5},
    {"EXTRA1", 'C', 60},
    {"EXTRA2", 'C', 60},
};

constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "ADDRCODE", IndexUnique},
    {"SORT", "upper(SORT)"},
    {"NAME", "upper(NAME)"},
};

constexpr SettingSpec kSettings[] = {
    {"no_cc", "Do not add to CC List", "b", "1", "n", "y", "0", "Do not add this addressee to the CC list"},
    {"ReportsInFaxBatch", "Override reports per fax batch", "c", "2", "n", "y", "", "Overrides the number of reports to fax in one batch"},
    {"FaxPriority", "Override fax priority", "c", "1", "n", "n", "2", "Override faxing priority (1=High, 2=Normal)"},
    {"FaxCopies", "Number of fax copies", "n", "1", "n", "n", "1", "Number of copies of the report to fax"},
    {"FaxFilter", "Fax filter expression", "c", "250", "n", "n", "", "Optional filter expression for faxing. If filter returns true, then report will be faxed"},
    {"FaxServer", "Preferred fax server ID", "c", "20", "n", "y", "", "Preferred fax server that will always fax to this recipient. Specify the server ID."},
    {"OnlyCCIfDictating", "Only send CC if dictating", "b", "1", "n", "y", "", "Only send CC copy if provider is the dictating physician"},
    {"CCIfNotDictating", "No CC if provider is Dictating", "b", "1", "n", "y", "", "Do not send CC if provider is the Dictating physician"},
    {"CCIfNotAttending", "No CC if provider is Attending", "b", "1", "n", "y", "", "Do not send CC if provider is the Attending physician"},
    {"NoEmailEncrypt", "No encryption of Emails", "b", "1", "n", "y", "", "Do not encrypt documents send via email."},
};

} // namespace

std::span<const ColumnSpec> AddressColumns() { return kColumns; }
std::span<const IndexSpec> AddressIndexes() { return kIndexes; }
std::span<const SettingSpec> AddressSettingSpecs() { return kSettings; }

void Address_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void Address_Table::DefineSettings() { SettingsDefinitions = SettingDefinitionStrings(kSettings); }

void Address_Table::LoadSettings() {
  SaveMemoToStrings("misc");
  ReadSettings(*this);
}

void Address_Table::Open(int serverType, const std::string& folder) {
  OpenSiteOverrideTable(*this, serverType, folder, "addrsite", "address", "ADDRESS", kIndexes);
}
