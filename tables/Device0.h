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

// The settings the reader takes from the current record's memo, named by their keys.
struct DeviceSettings {
  std::string Filter;
  std::string Field;
  std::string Value;
  bool SendOnce = false;
  bool StripReportFooter = false;
  std::string BodyHeader;
  std::string FilenameExpression;
  bool InsertPageBreaks = false;
  std::string Printer;
  std::string PrinterEnv;
  std::string PrinterCC;
  std::string PrinterCCEnv;
  bool UseWordPort = false;
  bool IncludeSubject = false;
  std::string DocDeviceField = "doctor";
  bool SaveFormatRTF2 = false;
  bool CreatePrintFile = false;
  std::string PaperSourceExpr;
  bool CheckForDuplicateOrder = false;
  bool NoDistribIfPrelim = false;
  bool MakeNameUnique = false;
  bool ReformatHeaderFooter = false;
  std::string MiscField1;
  std::string MiscField2;
  std::string RefFilePath;

  // Reads every setting, in the fixed order, through a reader of the memo lines.
  template <class Reader>
  void ReadSettings(Reader& r);
};

template <class Reader>
void DeviceSettings::ReadSettings(Reader& r) {
  Filter = r.SettingStr("Filter", "");
  Field = AnsiUpperCase(r.SettingStr("Field", ""));
  Value = r.SettingStr("Value", "");
  SendOnce = r.SettingBool("SendOnce", false);
  StripReportFooter = r.SettingBool("StripReportFooter", false);
  BodyHeader = AnsiUpperCase(r.SettingStr("BodyHeader", ""));
  FilenameExpression = r.SettingStr("FilenameExpression", "");
  InsertPageBreaks = r.SettingBool("InsertPageBreaks", false);
  Printer = AnsiUpperCase(r.SettingStr("Printer", ""));
  PrinterEnv = AnsiUpperCase(r.SettingStr("PrinterEnv", ""));
  PrinterCC = AnsiUpperCase(r.SettingStr("PrinterCC", ""));
  PrinterCCEnv = AnsiUpperCase(r.SettingStr("PrinterCCEnv", ""));
  UseWordPort = r.SettingBool("UseWordPort", false);
  IncludeSubject = r.SettingBool("IncludeSubject", false);
  DocDeviceField = r.SettingStr("DocDeviceField", "doctor");
  SaveFormatRTF2 = r.SettingBool("SaveFormatRTF2", false);
  CreatePrintFile = r.SettingBool("CreatePrintFile", false);
  PaperSourceExpr = r.SettingStr("PaperSourceExpr", "");
  CheckForDuplicateOrder = r.SettingBool("CheckForDuplicateOrder", false);
  NoDistribIfPrelim = r.SettingBool("NoDistribIfPrelim", false);
  MakeNameUnique = r.SettingBool("MakeNameUnique", false);
  ReformatHeaderFooter = r.SettingBool("ReformatHeaderFooter", false);
  MiscField1 = r.SettingStr("MiscField1", "");
  MiscField2 = r.SettingStr("MiscField2", "");
  RefFilePath = Trim(r.SettingStr("RefFilePath", ""));
}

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
