// The distribution addresses table: its columns, indexes and the settings of its "Misc" memo.
#pragma once

#include "tables/SettingsDefinitions.h"
#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> AddressColumns();
std::span<const IndexSpec> AddressIndexes();
std::span<const SettingSpec> AddressSettingSpecs();

// The settings the reader takes from the current record's memo, named by their keys.
struct AddressSettings {
  bool No_CC = false;
  int ReportsInFaxBatch = 0;
  std::string FaxPriority = "2";
  int FaxCopies = 1;
  std::string FaxFilter;
  std::string FaxServer;
  bool OnlyCCIfDictating = false;
  bool CCIfNotDictating = false;
  bool CCIfNotAttending = false;
  bool NoEmailEncrypt = false;

  // Reads every setting, in the fixed order, through a reader of the memo lines.
  template <class Reader>
  void ReadSettings(Reader& r);
};

template <class Reader>
void AddressSettings::ReadSettings(Reader& r) {
  No_CC = r.SettingBool("No_CC", false);
  ReportsInFaxBatch = r.SettingInt("ReportsInFaxBatch", 0);
  FaxPriority = r.SettingStr("FaxPriority", "2");
  FaxCopies = r.SettingInt("FaxCopies", 1);
  FaxFilter = r.SettingStr("FaxFilter", "");
  FaxServer = r.SettingStr("FaxServer", "");
  OnlyCCIfDictating = r.SettingBool("OnlyCCIfDictating", false);
  CCIfNotDictating = r.SettingBool("CCIfNotDictating", false);
  CCIfNotAttending = r.SettingBool("CCIfNotAttending", false);
  NoEmailEncrypt = r.SettingBool("NoEmailEncrypt", false);
}

class Address_Table : public TZelAdsTable, public AddressSettings {
public:
  std::string ClassName() const override { return "Address_Table"; }
  void DefineFields() override;
  void DefineSettings() override;
  // Reads the settings of the current record's "Misc" memo into the properties.
  void LoadSettings() override;
  // Opens the file "ADDRESS" in the folder with its indexes.
  void Open(int serverType, const std::string& folder);
};
