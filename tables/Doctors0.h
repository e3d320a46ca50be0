// The doctors table: its columns, indexes and the settings of its "Misc" memo.
#pragma once

#include "tables/SettingsDefinitions.h"
#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> DoctorsColumns();
std::span<const IndexSpec> DoctorsIndexes();
std::span<const SettingSpec> DoctorsSettingSpecs();

// Each setting once, in the order of its definition list: S(property, reader, reader's default,
// key, caption, type, length, flag 1, flag 2, offered default, help) for a setting the class reads,
// D(key, ...) for one it only defines, H(heading).
#define QORV_DOCTORS_SETTINGS(S, D, H) \
  S(DictatingNotAllowed, Bool, false, "DictatingNotAllowed", "Not allowed to be Dictating doctor", "b", "1", "n", "y", "", "This provider is not allowed to be the Dictating physician on the RDS") \
  S(AttendingNotAllowed, Bool, false, "AttendingNotAllowed", "Not allowed to be Attending doctor", "b", "1", "n", "y", "", "This provider is not allowed to be the Attending physician on the RDS") \
  S(AttendingRequired, Bool, false, "AttendingRequired", "Requires an Attending physician", "b", "1", "n", "y", "", "The provider requires an attending physician to be entered on the RDS") \
  S(Epicare, Int, 0, "Epicare", "EpicCare code", "c", "1", "n", "y", "0", "0=Use value of u.Epiccare, 1=Always, 2=Never") \
  S(DictationMethod, Str, "", "DictationMethod", "Dictation Method", "c", "1", "n", "y", "", "T=Telephone, H=Handheld, P=PC") \
  S(ProviderReviewFilter, Str, "", "ProviderReviewFilter", "Provider Review Filter", "c", "100", "n", "y", "", "Filter to be used to determine what reports go on Provider Review. Example: DOCTOR=\"1234\"") \
  S(SonavelSiteOverride, Str, "", "SonavelSiteOverride", "Sonavel Export Site", "c", "10", "n", "y", "", "When Exporting to Sonavel, Site code to use. Default is current site.") \
  S(SonavelWorkType, Str, "0", "SonavelWorkType", "Sonavel Export WorkType", "c", "10", "n", "y", "0", "When Exporting to Sonavel, WorkType to use. Default is 0.") \
  S(RerouteORVEX, Bool, false, "RerouteORVEX", "Reroute ORVEX Documents to Site Review", "b", "1", "n", "y", "", "This will Render the ORVEX document and sent SR instead of MT")

// The settings the reader takes from the current record's memo, named by their keys.
struct DoctorsSettings {
  QORV_DOCTORS_SETTINGS(QORV_SETTING_PROPERTY, QORV_SETTING_SKIP, QORV_SETTING_SKIP)

  // Reads every setting through a reader of the memo lines.
  template <class Reader>
  void ReadSettings(Reader& r) {
    QORV_DOCTORS_SETTINGS(QORV_SETTING_READ, QORV_SETTING_SKIP, QORV_SETTING_SKIP)
  }
};

class Doctors_Table : public TZelAdsTable, public DoctorsSettings {
public:
  std::string ClassName() const override { return "Doctors_Table"; }
  void DefineFields() override;
  void DefineSettings() override;
  // Reads the settings of the current record's "Misc" memo into the properties.
  void LoadSettings() override;
  // Opens the file "Doctors" in the folder with its indexes.
  void Open(int serverType, const std::string& folder);
};
