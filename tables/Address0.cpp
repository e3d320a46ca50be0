// The distribution addresses table: its columns, indexes and settings definitions as data, and its
// table class.
#include "tables/Address0.h"

#include "tables/TableSupport.h"

namespace {

// Feeds one set of constant arrays to two users: the free functions return them as views that need
// no table object, and the table class turns them into its own definitions. Settings travel the
// other way: LoadSettings fetches the memo of the current record, and the table then serves as the
// reader that fills its own properties.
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

// SORT and NAME index an upper-cased expression, so "Smith" is keyed as "SMITH" and a search value
// must be upper-cased too.
constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "ADDRCODE", IndexUnique},
    {"SORT", "upper(SORT)"},
    {"NAME", "upper(NAME)"},
};

// The same macro list also generates the properties and the reads in AddressSettings, so a setting
// is added or changed in one place.
constexpr SettingSpec kSettings[] = {
    QORV_ADDRESS_SETTINGS(QORV_SETTING_SPEC, QORV_SETTING_SPEC_ONLY, QORV_SETTING_HEADING)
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
  // Must come before ReadSettings, which takes its values from these memo lines; FaxCopies, for
  // example, is read with 1 as its default.
  SaveMemoToStrings("misc");
  ReadSettings(*this);
}

void Address_Table::Open(int serverType, const std::string& folder) {
  OpenSiteOverrideTable(*this, serverType, folder, "addrsite", "address", "ADDRESS", kIndexes);
}
