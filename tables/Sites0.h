// The sites table (one record per site): its columns, indexes and the settings of its "Misc" memo.
#pragma once

#include "tables/SettingsDefinitions.h"
#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"
#include "util/StrUtils.h"

#include <span>
#include <string>

std::span<const ColumnSpec> SitesColumns();
std::span<const IndexSpec> SitesIndexes();
std::span<const SettingSpec> SitesSettingSpecs();

// The settings the reader takes from the current record's memo, named by their keys.
struct SitesSettings {
  std::string DefaultCCType;
  std::string DeliveryMethod;
  double DeliverySurcharge = 0.0;
  std::string DictationMethod;
  bool UseVer2EmailMethod = false;
  bool NoCheckMPIFields = false;
  std::string DictaphoneVer;
  std::string DictaphoneScribe;
  std::string DictaphoneSiteID;
  bool DictaphoneUseAuthorID = false;
  std::string ESigTextSigned;
  std::string ESigTextUnsigned;
  std::string SonavelHomePath;
  bool PrintAllCCNames = false;
  bool VerifyNameInGetDictation = false;
  bool DoPreSignAfterEdit = false;
  bool NoDST = false;
  std::string InvalidOrdersExpr = "(STATUS=\"CA\") OR (STATUS=\"DC\")";
  bool NoCCDistIfIncomplete = false;
  bool NoAutoReturnJobs = false;
  bool MultipleFacilities = false;
  std::string RenderPath;
  std::string AmpVersion;
  std::string StringExpression1;
  std::string StringExpression2;
  int ESignRDSEditDays = 0;
  bool NoOverrideDocSiteVR = false;
  std::string AddendumPrefixLine;
  bool NoFormBodyHeaderWP = false;
  std::string EnvelopeFormCode;
  std::string Dictionary = "0";
  std::string SNVLPartition;
  std::string SNVLPassword;
  std::string SNVLDictationKeyMap;
  std::string SNVLDefaultExportLocation;
  std::string RemoteAuthorized;
  std::string Watermark1;
  std::string Watermark2;
  std::string IncompleteCustomMarker;
  bool BoldIncMarkers = true;
  bool AllowBlanks = true;
  bool SilverLightAutoSave = true;
  bool EncryptVoiceFiles = false;
  bool DoNotSendVRJobs = false;
  std::string MobileWorkTypeList;
  int MobileScheduleDaysBack = 7;
  std::string MobileScheduleFilter;

  // Reads every setting, in the fixed order, through a reader of the memo lines.
  template <class Reader>
  void ReadSettings(Reader& r);
};

template <class Reader>
void SitesSettings::ReadSettings(Reader& r) {
  DefaultCCType = AnsiUpperCase(r.SettingStr("DefaultCCType", ""));
  DeliveryMethod = r.SettingStr("DeliveryMethod", "");
  DeliverySurcharge = r.SettingFloat("DeliverySurcharge", 0.0);
  DictationMethod = r.SettingStr("DictationMethod", "");
  UseVer2EmailMethod = r.SettingBool("UseVer2EmailMethod", false);
  NoCheckMPIFields = r.SettingBool("NoCheckMPIFields", false);
  DictaphoneVer = r.SettingStr("DictaphoneVer", "");
  DictaphoneScribe = r.SettingStr("DictaphoneScribe", "");
  DictaphoneSiteID = r.SettingStr("DictaphoneSiteID", "");
  DictaphoneUseAuthorID = r.SettingBool("DictaphoneUseAuthorID", false);
  ESigTextSigned = r.SettingStr("ESigTextSigned", "");
  ESigTextUnsigned = r.SettingStr("ESigTextUnsigned", "");
  SonavelHomePath = r.SettingStr("SonavelHomePath", "");
  PrintAllCCNames = r.SettingBool("PrintAllCCNames", false);
  VerifyNameInGetDictation = r.SettingBool("VerifyNameInGetDictation", false);
  DoPreSignAfterEdit = r.SettingBool("DoPreSignAfterEdit", false);
  NoDST = r.SettingBool("NoDST", false);
  InvalidOrdersExpr = r.SettingStr("InvalidOrdersExpr", "(STATUS=\"CA\") OR (STATUS=\"DC\")");
  NoCCDistIfIncomplete = r.SettingBool("NoCCDistIfIncomplete", false);
  NoAutoReturnJobs = r.SettingBool("NoAutoReturnJobs", false);
  MultipleFacilities = r.SettingBool("MultipleFacilities", false);
  RenderPath = r.SettingStr("RenderPath", "");
  AmpVersion = r.SettingStr("AmpVersion", "");
  StringExpression1 = r.SettingStr("StringExpression1", "");
  StringExpression2 = r.SettingStr("StringExpression2", "");
  ESignRDSEditDays = r.SettingInt("ESignRDSEditDays", 0);
  NoOverrideDocSiteVR = r.SettingBool("NoOverrideDocSiteVR", false);
  AddendumPrefixLine = r.SettingStr("AddendumPrefixLine", "");
  NoFormBodyHeaderWP = r.SettingBool("NoFormBodyHeaderWP", false);
  EnvelopeFormCode = r.SettingStr("EnvelopeFormCode", "");
  Dictionary = r.SettingStr("Dictionary", "0");
  SNVLPartition = r.SettingStr("SNVLPartition", "");
  SNVLPassword = r.SettingStr("SNVLPassword", "");
  SNVLDictationKeyMap = r.SettingStr("SNVLDictationKeyMap", "");
  SNVLDefaultExportLocation = r.SettingStr("SNVLDefaultExportLocation", "");
  RemoteAuthorized = r.SettingStr("RemoteAuthorized", "");
  Watermark1 = r.SettingStr("Watermark1", "");
  Watermark2 = r.SettingStr("Watermark2", "");
  IncompleteCustomMarker = r.SettingStr("IncompleteCustomMarker", "");
  BoldIncMarkers = r.SettingBool("BoldIncMarkers", true);
  AllowBlanks = r.SettingBool("AllowBlanks", true);
  SilverLightAutoSave = r.SettingBool("SilverLightAutoSave", true);
  EncryptVoiceFiles = r.SettingBool("EncryptVoiceFiles", false);
  DoNotSendVRJobs = r.SettingBool("DoNotSendVRJobs", false);
  MobileWorkTypeList = r.SettingStr("MobileWorkTypeList", "");
  MobileScheduleDaysBack = r.SettingInt("MobileScheduleDaysBack", 7);
  MobileScheduleFilter = r.SettingStr("MobileScheduleFilter", "");
}

class Sites_Table : public TZelAdsTable, public SitesSettings {
public:
  std::string ClassName() const override { return "Sites_Table"; }
  void DefineFields() override;
  void DefineSettings() override;
  // Reads the settings of the current record's "Misc" memo into the properties.
  void LoadSettings() override;
  // Opens the file "SITES" in the folder with its indexes.
  void Open(int serverType, const std::string& folder);
  // The description stored under the work-type code in the "WorkTypes" memo of the current
  // record, trimmed; empty when the memo is empty. Replaces the lines read from "Misc".
  std::string WorkTypeDescription(const std::string& workType);
  // The column "site" of the current record (SiteCode is the base's property).
  std::string CurrentSiteCode();
};
