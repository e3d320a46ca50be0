// The user accounts table: its columns, indexes and the settings of its "Misc" memo.
#pragma once

#include "tables/SettingsDefinitions.h"
#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> UsersColumns();
std::span<const IndexSpec> UsersIndexes();
std::span<const SettingSpec> UsersSettingSpecs();

// Each setting once, in the order of its definition list: S(property, reader, reader's default,
// key, caption, type, length, flag 1, flag 2, offered default, help) for a setting the class reads,
// D(key, ...) for one it only defines, H(heading).
#define QORV_USERS_SETTINGS(S, D, H) \
  S(NoAdsInternet, Bool, false, "NoAdsInternet", "Do not use Advantage Internet", "b", "1", "n", "y", "", "Do not use Advantage Internet connection when opening Doctors and Address files") \
  S(VoiceSearchFilter, Str, "", "VoiceSearchFilter", "Voice search filter", "c", "255", "n", "y", "", "Additional filter to be used when searching voice jobs") \
  S(ReportSearchFilter, Str, "", "ReportSearchFilter", "Report search filter", "c", "255", "n", "y", "", "Additional filter to be used when searching reports") \
  S(EditDocumentExpr, Str, "", "EditDocumentExpr", "Report document editing expression", "c", "255", "n", "y", "", "If expression returns true, then editing of report document is allowed") \
  S(EditReportDataExpr, Str, "", "EditReportDataExpr", "Report Data Screen editing expression", "c", "255", "n", "y", "", "If expression returns TRUE, then user allowed to do RDS edits") \
  S(ReportAccessExpr, Str, "", "ReportAccessExpr", "Report access expression", "c", "255", "n", "y", "", "If expression returns true, then user is allowed to display the report") \
  S(FeedBackExpr, Str, "", "FeedBackExpr", "QA feedback expression", "c", "255", "n", "y", "", "If expression returns true, then user will get report back as feedback after report reviewed") \
  S(FeedBackRequired, Bool, false, "FeedBackRequired", "Force QA Feedback", "b", "1", "n", "y", "", "The user MUST review all the items in the QA feedback BEFORE they can do a new report. Looks at UserGroup setting first.") \
  S(UseNewVoicePlayerUser, Bool, false, "UseNewVoicePlayerUser", "User use Excryption enabled Voice Player", "b", "1", "n", "y", "", "This will load the new Encryption Voice Player")

// The settings the reader takes from the current record's memo, named by their keys.
struct UsersSettings {
  QORV_USERS_SETTINGS(QORV_SETTING_PROPERTY, QORV_SETTING_SKIP, QORV_SETTING_SKIP)

  // Reads every setting through a reader of the memo lines.
  template <class Reader>
  void ReadSettings(Reader& r) {
    QORV_USERS_SETTINGS(QORV_SETTING_READ, QORV_SETTING_SKIP, QORV_SETTING_SKIP)
  }
};

class Users_Table : public TZelAdsTable, public UsersSettings {
public:
  std::string ClassName() const override { return "Users_Table"; }
  void DefineFields() override;
  void DefineSettings() override;
  // Reads the settings of the current record's "Misc" memo into the properties.
  void LoadSettings() override;
  // Opens the file "Users" in the folder with its indexes.
  void Open(int serverType, const std::string& folder);
};
