// The distribution devices table: its columns, indexes and settings definitions as data, and its
// table class.
#include "tables/Device0.h"

#include "tables/TableSupport.h"

namespace {

// Holds the device table's definition as constant data, from which the methods build what the base
// class needs. DefineFields, DefineSettings and Open each pass one array to a shared helper, and
// the three free functions expose the same arrays as read-only spans, so a change to the data
// reaches both. LoadSettings works per record instead: it fills the properties inherited from
// DeviceSettings from the current memo.
constexpr ColumnSpec kColumns[] = {
    {"DEVICE_ID", 'A', 1, 0, ColumnRule::RecordId},
    {"DOMAIN", 'C', 5},
    {"SITE", 'C', 6},
    {"DEVCODE", 'C', 20},
    {"DESC", 'C', 50},
    {"INACTIVE", 'L', 1},
    {"LOCATION", 'C', 1},
    {"DEVTYPE", 'C', 1},
    {"PRINTER", 'C', 60},
    {"PRINTER2", 'C', 60},
    {"ADDRCODE", 'C', 20},
    {"IF_TYPE", 'C', 15},
    {"OUTPATH", 'C', 60},
    {"FILENAME", 'C', 40},
    {"EXTENSION", 'C', 15},
    {"BATCHSITE", 'C', 6},
    {"BATCHID", 'C', 30},
    {"FIELDS", 'M', 10},
    {"LINEWIDTH", 'N', 3},
    {"LEFTMARG", 'N', 2},
    {"HEADER", 'L', 1},
    {"PAGEFOOTER", 'L', 1},
    {"ADDENDUMS", 'L', 1},
    {"DELIMITER", 'C', 1},
    {"SUBDELIM", 'C', 1},
    {"Page1_Bin", 'C', 25},
    {"Page2_Bin", 'C', 25},
    {"Formcode", 'C', 15},
    {"Misc", 'M', 10},
    {"Use1stHead", 'L', 1},
    {"RemSite", 'C', 6},
    {"PrintCCs", 'L', 1},
    {"Encrypt", 'L', 1},
    {"DistLoc", 'C', 1},
    {"WebPortal", 'L', 1},
    {"DelivFlag", 'L', 1},
    {"ImagesPath", 'C', 60},
    {"EmbedImgs", 'L', 1},
    {"DateModified", 'T', 8},
};

// The primary index makes the pair of SITE and DEVCODE unique, so one device code may occur again
// under another site.
constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "SITE;DEVCODE", IndexUnique},
    {"DEVTYPE", "DEVTYPE;DESC"},
    {"DEVICE_ID", "DEVICE_ID"},
};

// The same macro list also generates the properties and their reads in DeviceSettings, so an entry
// added there reaches all three.
constexpr SettingSpec kSettings[] = {
    QORV_DEVICE_SETTINGS(QORV_SETTING_SPEC, QORV_SETTING_SPEC_ONLY, QORV_SETTING_HEADING)
};

} // namespace

std::span<const ColumnSpec> DeviceColumns() { return kColumns; }
std::span<const IndexSpec> DeviceIndexes() { return kIndexes; }
std::span<const SettingSpec> DeviceSettingSpecs() { return kSettings; }

void Device_Table::DefineFields() {
  // Emptied first, so definitions from an earlier call cannot remain beside the new ones.
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void Device_Table::DefineSettings() { SettingsDefinitions = SettingDefinitionStrings(kSettings); }

void Device_Table::LoadSettings() {
  // Has to run before ReadSettings, which takes its values from the memo lines.
  SaveMemoToStrings("misc");
  ReadSettings(*this);
}

void Device_Table::Open(int serverType, const std::string& folder) {
  PrepareTable(serverType, true, folder, "device", 512);
  // The indexes are defined after the table is prepared and before it is opened; keep this order.
  DefineIndexes(*this, kIndexes, CurrentSchemaContext());
  OpenTable();
}
