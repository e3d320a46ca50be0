// The distribution devices table: its columns, indexes and the settings of its "Misc" memo.
#pragma once

#include "tables/SettingsDefinitions.h"
#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"
#include "util/StrUtils.h"

#include <span>
#include <string>

std::span<const ColumnSpec> DeviceColumns();
std::span<const IndexSpec> DeviceIndexes();
std::span<const SettingSpec> DeviceSettingSpecs();

// Each setting once, in the order of its definition list: S(property, reader, reader's default,
// key, caption, type, length, flag 1, flag 2, offered default, help) for a setting the class reads,
// D(key, ...) for one it only defines, H(heading).
#define QORV_DEVICE_SETTINGS(S, D, H) \
  S(Filter, Str, "", "filter", "Logical expression", "c", "250", "n", "y", "", "Will only distribute if the result of the logical expression is True.") \
  S(Field, UpperStr, "", "field", "Field name", "c", "10", "n", "y", "", "Only distribute if field equals \"value\" (below)") \
  S(Value, Str, "", "value", "Field value", "c", "25", "n", "y", "", "Value used with Field (above)") \
  S(SendOnce, Bool, false, "sendonce", "Send once to interface", "b", "1", "n", "y", "0", "Only send report once to this interface") \
  S(StripReportFooter, Bool, false, "StripReportFooter", "Strip off signature line", "b", "1", "n", "y", "0", "Strip off the signature line from the body of the report (text files only)") \
  S(BodyHeader, UpperStr, "", "BodyHeader", "Body header template code", "c", "20", "n", "y", "", "Template code to insert at top of body") \
  S(FilenameExpression, Str, "", "FilenameExpression", "Filename expression", "c", "300", "n", "y", "", "Expression for creating the filename") \
  S(InsertPageBreaks, Bool, false, "InsertPageBreaks", "Insert hard page breaks", "b", "1", "n", "y", "0", "Convert soft page breaks to hard page breaks") \
  S(Printer, UpperStr, "", "Printer", "Printer device", "c", "20", "n", "y", "", "Printer device (for PrintAll)") \
  S(PrinterEnv, UpperStr, "", "PrinterEnv", "Printer device for env", "c", "20", "n", "y", "", "Printer device for envelopes (for PrintAll)") \
  S(PrinterCC, UpperStr, "", "PrinterCC", "Printer device for cc", "c", "20", "n", "y", "", "Printer device for cc (for PrintAll)") \
  S(PrinterCCEnv, UpperStr, "", "PrinterCCEnv", "Printer device for cc env", "c", "20", "n", "y", "", "Printer device for cc envelopes (for PrintAll)") \
  S(UseWordPort, Bool, false, "UseWordPort", "Use WordPort", "b", "1", "n", "y", "0", "Use WordPort to convert files to text format") \
  S(IncludeSubject, Bool, false, "IncludeSubject", "Include SUBJECT in RTF", "b", "1", "n", "y", "0", "Include the RTF \"Subject\" header field in RTF files") \
  S(DocDeviceField, Str, "doctor", "DocDeviceField", "DocDevice field name", "c", "10", "n", "y", "doctor", "Override report field for doc_device") \
  S(SaveFormatRTF2, Bool, false, "SaveFormatRTF2", "Save RTF with word wrap info", "b", "1", "n", "y", "0", "Save the RTF file with word wrap information") \
  S(CreatePrintFile, Bool, false, "CreatePrintFile", "Create \"print file\" format", "b", "1", "n", "n", "", "When writing report out to text file, format as a \"print file\" with headers/footers on each page") \
  S(PaperSourceExpr, Str, "", "PaperSourceExpr", "Paper source expression", "c", "500", "n", "y", "", "Optional expression to be used to override paper source 1 with paper source 2 if expression is True") \
  S(CheckForDuplicateOrder, Bool, false, "CheckForDuplicateOrder", "Check for duplicate orders", "b", "1", "n", "y", "", "Check for duplicate order (i.e. Order was already transcribed on another report).  If Dictatphone Tag file, will add \"DUP\" to the account number") \
  S(NoDistribIfPrelim, Bool, false, "NoDistribIfPrelim", "No distribution if Preliminary report", "b", "1", "n", "y", "", "Do not distribute report that is in preliminary status") \
  S(MakeNameUnique, Bool, false, "MakeNameUnique", "Make Filename Unique", "b", "1", "n", "y", "", "Make the filename unique by appending a letter, starting with \"A\".  ** Only use with devices that are used during batch printing!") \
  S(ReformatHeaderFooter, Bool, false, "ReformatHeaderFooter", "Reformat Header/Footer for text files", "b", "1", "n", "n", "", "Reformat the header and footer when creating text files. Uses Device.LineLength.") \
  S(MiscField1, Str, "", "MiscField1", "Miscellaneous field #1", "c", "50", "n", "n", "", "Misc field to hold some data value") \
  S(MiscField2, Str, "", "MiscField2", "Miscellaneous field #2", "c", "50", "n", "n", "", "Misc field to hold some data value") \
  S(RefFilePath, TrimStr, "", "RefFilePath", "Path of referenced file (HL7 only)", "c", "250", "n", "n", "", "Path to location of file to reference in OBX-1")

// The settings the reader takes from the current record's memo, named by their keys.
struct DeviceSettings {
  QORV_DEVICE_SETTINGS(QORV_SETTING_PROPERTY, QORV_SETTING_SKIP, QORV_SETTING_SKIP)

  // Reads every setting through a reader of the memo lines.
  template <class Reader>
  void ReadSettings(Reader& r) {
    QORV_DEVICE_SETTINGS(QORV_SETTING_READ, QORV_SETTING_SKIP, QORV_SETTING_SKIP)
  }
};

class Device_Table : public TZelAdsTable, public DeviceSettings {
public:
  using DeviceSettings::Filter;  // the setting; the dataset filter is TZelAdsTable::Filter
  std::string ClassName() const override { return "Device_Table"; }
  void DefineFields() override;
  void DefineSettings() override;
  // Reads the settings of the current record's "Misc" memo into the properties.
  void LoadSettings() override;
  // Opens the file "device" in the folder with its indexes.
  void Open(int serverType, const std::string& folder);
};
