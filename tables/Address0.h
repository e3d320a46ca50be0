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

// Each setting once, in the order of its definition list: S(property, reader, reader's default,
// key, caption, type, length, flag 1, flag 2, offered default, help) for a setting the class reads,
// D(key, ...) for one it only defines, H(heading).
#define QORV_ADDRESS_SETTINGS(S, D, H) \
  S(No_CC, Bool, false, "no_cc", "Do not add to CC List", "b", "1", "n", "y", "0", "Do not add this addressee to the CC list") \
  S(ReportsInFaxBatch, Int, 0, "ReportsInFaxBatch", "Override reports per fax batch", "c", "2", "n", "y", "", "Overrides the number of reports to fax in one batch") \
  S(FaxPriority, Str, "2", "FaxPriority", "Override fax priority", "c", "1", "n", "n", "2", "Override faxing priority (1=High, 2=Normal)") \
  S(FaxCopies, Int, 1, "FaxCopies", "Number of fax copies", "n", "1", "n", "n", "1", "Number of copies of the report to fax") \
  S(FaxFilter, Str, "", "FaxFilter", "Fax filter expression", "c", "250", "n", "n", "", "Optional filter expression for faxing. If filter returns true, then report will be faxed") \
  S(FaxServer, Str, "", "FaxServer", "Preferred fax server ID", "c", "20", "n", "y", "", "Preferred fax server that will always fax to this recipient. Specify the server ID.") \
  S(OnlyCCIfDictating, Bool, false, "OnlyCCIfDictating", "Only send CC if dictating", "b", "1", "n", "y", "", "Only send CC copy if provider is the dictating physician") \
  S(CCIfNotDictating, Bool, false, "CCIfNotDictating", "No CC if provider is Dictating", "b", "1", "n", "y", "", "Do not send CC if provider is the Dictating physician") \
  S(CCIfNotAttending, Bool, false, "CCIfNotAttending", "No CC if provider is Attending", "b", "1", "n", "y", "", "Do not send CC if provider is the Attending physician") \
  S(NoEmailEncrypt, Bool, false, "NoEmailEncrypt", "No encryption of Emails", "b", "1", "n", "y", "", "Do not encrypt documents send via email.")

// The settings the reader takes from the current record's memo, named by their keys.
struct AddressSettings {
  QORV_ADDRESS_SETTINGS(QORV_SETTING_PROPERTY, QORV_SETTING_SKIP, QORV_SETTING_SKIP)

  // Reads every setting through a reader of the memo lines.
  template <class Reader>
  void ReadSettings(Reader& r) {
    QORV_ADDRESS_SETTINGS(QORV_SETTING_READ, QORV_SETTING_SKIP, QORV_SETTING_SKIP)
  }
};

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
