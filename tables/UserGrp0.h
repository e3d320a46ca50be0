// The user groups table (access rights and password rules): its columns, indexes and the settings
// of its "Misc" memo.
#pragma once

#include "tables/SettingsDefinitions.h"
#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> UserGrpColumns();
std::span<const IndexSpec> UserGrpIndexes();
std::span<const SettingSpec> UserGrpSettingSpecs();

// Each setting once, in the order of its definition list: S(property, reader, reader's default,
// key, caption, type, length, flag 1, flag 2, offered default, help) for a setting the class reads,
// D(key, ...) for one it only defines, H(heading).
#define QORV_USERGRP_SETTINGS(S, D, H) \
  S(VoiceSearchFilter, Str, "", "VoiceSearchFilter", "Voice search filter", "c", "255", "n", "y", "", "Additional filter to be used when searching voice jobs") \
  S(ReportSearchFilter, Str, "", "ReportSearchFilter", "Report search filter", "c", "255", "n", "y", "", "Additional filter to be used when searching reports") \
  S(EditDocumentExpr, Str, "", "EditDocumentExpr", "Report document editing expression", "c", "255", "n", "y", "", "If expression returns true, then editing of report document is allowed") \
  S(EditReportDataExpr, Str, "", "EditReportDataExpr", "Report Data Screen editing expression", "c", "255", "n", "y", "", "If expression returns TRUE, then user allowed to do RDS edits") \
  S(ReportAccessExpr, Str, "", "ReportAccessExpr", "Report access expression", "c", "255", "n", "y", "", "If expression returns true, then user is allowed to display the report") \
  S(FeedBackExpr, Str, "", "FeedBackExpr", "QA feedback expression", "c", "255", "n", "y", "", "If expression returns true, then user will get report back as feedback after report reviewed") \
  S(UserTypesFilter, Str, "", "UserTypesFilter", "User types filter", "c", "255", "n", "y", "", "User types filter for running payroll reports") \
  S(DefaultDashboard, Str, "", "DefaultDashboard", "Default Dashboard web page", "c", "255", "n", "y", "", "If dashboard enabled, this will be the deault web page") \
  S(NoCOMRegistration, Bool, false, "NoComRegistration", "Do not register ZTClient COM objects", "b", "1", "n", "y", "", "Do not register ActiveX and COM objects at ZTCLIENT startup") \
  S(SpellCheckWP, Bool, false, "SpellCheckWP", "Use SilverLight with Spell Checking", "b", "1", "n", "y", "", "Allows the web portal user to run the silverlight with spell checking") \
  S(ShowProtectedTextAsBlack, Bool, false, "ShowProtectedTextAsBlack", "Indicate Protected Text as Black Text", "b", "1", "n", "y", "", "If True, Protected Text will display in black instead of color") \
  S(FeedBackRequired, Bool, false, "FeedBackRequired", "Force QA Feedback", "b", "1", "n", "y", "", "The user MUST review all the items in the QA feedback BEFORE they can do a new report") \
  S(DisablePreviewExport, Bool, false, "DisablePreviewExport", "Disable Print Preview Export", "b", "1", "n", "y", "", "This will disable the Export button from the Print Preview in the Editor") \
  S(AllowSinglePassword, Bool, false, "AllowSinglePassword", "Don't Continue to Prompt for Password", "b", "1", "n", "y", "", "This will not prompt the MT for a password After they log into Quorvane") \
  S(AllowMultipleInstances, Bool, false, "AllowMultipleInstances", "Don't Close ZTClient upon Login", "b", "1", "n", "y", "", "Allow Multiple Instances of ZTClient to run. NOTE THIS IS NOT RECOMMENDED!")

// The settings the reader takes from the current record's memo, named by their keys.
struct UserGrpSettings {
  QORV_USERGRP_SETTINGS(QORV_SETTING_PROPERTY, QORV_SETTING_SKIP, QORV_SETTING_SKIP)

  // Reads every setting through a reader of the memo lines.
  template <class Reader>
  void ReadSettings(Reader& r) {
    QORV_USERGRP_SETTINGS(QORV_SETTING_READ, QORV_SETTING_SKIP, QORV_SETTING_SKIP)
  }
};

class UserGrp_Table : public TZelAdsTable, public UserGrpSettings {
public:
  std::string ClassName() const override { return "UserGrp_Table"; }
  void DefineFields() override;
  void DefineSettings() override;
  // Reads the settings of the current record's "Misc" memo into the properties.
  void LoadSettings() override;
  // Opens the file "UserGrp" in the folder with its indexes.
  void Open(int serverType, const std::string& folder);
};
