// The distribution devices table: its columns, indexes and settings definitions as data, and its
// table class.
#include "tables/Device0.h"

#include "tables/TableSupport.h"

namespace {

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

constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "SITE;DEVCODE", IndexUnique},
    {"DEVTYPE", "DEVTYPE;DESC"},
    {"DEVICE_ID", "DEVICE_ID"},
};

constexpr SettingSpec kSettings[] = {
    {"filter", "Logical expression", "c", "250", "n", "y", "", "Will only distribute if the result of the logical expression is True."},
    {"field", "Field name", "c", "10", "n", "y", "", "Only distribute if field equals \"value\" (below)"},
    {"value", "Field value", "c", "25", "n", "y", "", "Value used with Field (above)"},
    {"sendonce", "Send once to interface", "b", "1", "n", "y", "0", "Only send report once to this interface"},
    {"StripReportFooter", "Strip off signature line", "b", "1", "n", "y", "0", "Strip off the signature line from the body of the report (text files only)"},
    {"BodyHeader", "Body header template code", "c", "20", "n", "y", "", "Template code to insert at top of body"},
    {"FilenameExpression", "Filename expression", "c", "300", "n", "y", "", "Expression for creating the filename"},
    {"InsertPageBreaks", "Insert hard page breaks", "b", "1", "n", "y", "0", "Convert soft page breaks to hard page breaks"},
    {"Printer", "Printer device", "c", "20", "n", "y", "", "Printer device (for PrintAll)"},
    {"PrinterEnv", "Printer device for env", "c", "20", "n", "y", "", "Printer device for envelopes (for PrintAll)"},
    {"PrinterCC", "Printer device for cc", "c", "20", "n", "y", "", "Printer device for cc (for PrintAll)"},
    {"PrinterCCEnv", "Printer device for cc env", "c", "20", "n", "y", "", "Printer device for cc envelopes (for PrintAll)"},
    {"UseWordPort", "Use WordPort", "b", "1", "n", "y", "0", "Use WordPort to convert files to text format"},
    {"IncludeSubject", "Include SUBJECT in RTF", "b", "1", "n", "y", "0", "Include the RTF \"Subject\" header field in RTF files"},
    {"DocDeviceField", "DocDevice field name", "c", "10", "n", "y", "doctor", "Override report field for doc_device"},
    {"SaveFormatRTF2", "Save RTF with word wrap info", "b", "1", "n", "y", "0", "Save the RTF file with word wrap information"},
    {"CreatePrintFile", "Create \"print file\" format", "b", "1", "n", "n", "", "When writing report out to text file, format as a \"print file\" with headers/footers on each page"},
    {"PaperSourceExpr", "Paper source expression", "c", "500", "n", "y", "", "Optional expression to be used to override paper source 1 with paper source 2 if expression is True"},
    {"CheckForDuplicateOrder", "Check for duplicate orders", "b", "1", "n", "y", "", "Check for duplicate order (i.e. Order was already transcribed on another report).  If Dictatphone Tag file, will add \"DUP\" to the account number"},
    {"NoDistribIfPrelim", "No distribution if Preliminary report", "b", "1", "n", "y", "", "Do not distribute report that is in preliminary status"},
    {"MakeNameUnique", "Make Filename Unique", "b", "1", "n", "y", "", "Make the filename unique by appending a letter, starting with \"A\".  ** Only use with devices that are used during batch printing!"},
    {"ReformatHeaderFooter", "Reformat Header/Footer for text files", "b", "1", "n", "n", "", "Reformat the header and footer when creating text files. Uses Device.LineLength."},
    {"MiscField1", "Miscellaneous field #1", "c", "50", "n", "n", "", "Misc field to hold some data value"},
    {"MiscField2", "Miscellaneous field #2", "c", "50", "n", "n", "", "Misc field to hold some data value"},
    {"RefFilePath", "Path of referenced file (HL7 only)", "c", "250", "n", "n", "", "Path to location of file to reference in OBX-1"},
};

} // namespace

std::span<const ColumnSpec> DeviceColumns() { return kColumns; }
std::span<const IndexSpec> DeviceIndexes() { return kIndexes; }
std::span<const SettingSpec> DeviceSettingSpecs() { return kSettings; }

void Device_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void Device_Table::DefineSettings() { SettingsDefinitions = SettingDefinitionStrings(kSettings); }

void Device_Table::LoadSettings() {
  SaveMemoToStrings("misc");
  ReadSettings(*this);
}

void Device_Table::Open(int serverType, const std::string& folder) {
  PrepareTable(serverType, true, folder, "device", 512);
  DefineIndexes(*this, kIndexes, CurrentSchemaContext());
  OpenTable();
}
