// The sites table (one record per site): its columns, indexes and settings definitions as data,
// and its table class.
#include "tables/Sites0.h"

#include "tables/TableSupport.h"

namespace {

constexpr ColumnSpec kColumns[] = {
    {"SITES_ID", 'A', 1, 0, ColumnRule::RecordId},
    {"DOMAIN", 'C', 5},
    {"SITE", 'C', 6},
    {"SITENAME", 'C', 50},
    {"SITEABBREV", 'C', 5},
    {"SITEGROUP", 'C', 10},
    {"ACCTMGR", 'C', 10},
    {"DEF_REPT", 'C', 15},
    {"REMSITE", 'C', 6},
    {"CCDEVICE", 'C', 20},
    {"CC_CopyTo", 'C', 25},
    {"DupSites", 'C', 40},
    {"TimeZone", 'C', 5},
    {"AdjustedTZ", 'C', 5},
    {"DBPath", 'C', 60},
    {"LogoSize", 'C', 10},
    {"Graphics", 'L', 1},
    {"Scribe", 'C', 10},
    {"WorkTypes", 'M', 10},
    {"ESignGrps", 'M', 10},
    {"Abbrev", 'M', 10},
    {"NOTES", 'M', 10},
    {"Misc", 'M', 10},
    {"INACTIVE", 'L', 1},
    {"NoLookup", 'L', 1},
    {"SiteReview", 'L', 1},
    {"SiteDown", 'L', 1},
    {"DisableFax", 'L', 1},
    {"NoSignInc", 'L', 1},
    {"NoSignDat", 'L', 1},
    {"ADDRESS", 'C', 60},
    {"CITY", 'C', 25},
    {"STATE", 'C', 15},
    {"ZIP", 'C', 10},
    {"PHONE", 'C', 20},
    {"ADT_IF", 'L', 1},
    {"MPILookup", 'C', 1},
    {"MPIUpdt", 'L', 1},
    {"MPISearch", 'L', 1},
    {"MPIField", 'C', 10},
    {"MPIFacil", 'C', 15},
    {"MPIConfrm", 'L', 1},
    {"AcctnoFld", 'C', 15},
    {"MrunFld", 'C', 15},
    {"OrdernoFld", 'C', 15},
    {"CONFIRM", 'L', 1},
    {"PROMPTFRM", 'L', 1},
    {"IncMarker", 'C', 15},
    {"calccode", 'C', 15},
    {"trancalc", 'C', 15},
    {"NDCalcCode", 'C', 15},
    {"VRCalcCode", 'C', 15},
    {"TATField", 'C', 10},
    {"TATStatus", 'M', 10},
    {"NoCount", 'L', 1},
    {"NORMGOAL", 'N', 5, 1},
    {"STATGOAL", 'N', 5, 1},
    {"BillingStops", 'M', 10},
    {"FaxCovFrm", 'C', 15},
    {"DOCSite", 'C', 6},
    {"FORMSite", 'C', 6},
    {"DEVSite", 'C', 6},
    {"DICTSite", 'C', 6},
    {"ADDRSite", 'C', 6},
    {"TempSite", 'C', 6},
    {"MPISite", 'C', 6},
    {"OrderSite", 'C', 6},
    {"UsersSite", 'C', 6},
    {"MPIKeep", 'N', 5},
    {"OrdKeep", 'N', 5},
    {"RepKeep", 'N', 5},
    {"DistKeep", 'N', 5},
    {"VRActive", 'L', 1},
    {"VRCode", 'C', 10},
    {"VRFacility", 'M', 10},
    {"VRDueDtHrs", 'N', 5, 2},
    {"VRFilter", 'M', 10},
    {"VRDefForm", 'C', 15},
    {"VRExternID", 'C', 30},
    {"VRSpaces", 'N', 2},
    {"VRManual", 'L', 1},
    {"VRVSDKTopic", 'C', 1},
    {"ConcordWorkTypes", 'M', 10},
    {"StaticCDA", 'M', 10},
    {"ORVEXActive", 'L', 1},
    {"DateModified", 'T', 8},
};

constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "SITE", IndexUnique},
    {"SITENAME", "SITENAME"},
    {"SITES_ID", "SITES_ID"},
};

constexpr SettingSpec kSettings[] = {
    {"#Report Data Options:"},
    {"NoCheckMPIFields", "No check of MPI fields in RDS", "b", "1", "n", "y", "0", "Do not check MRUN and ACCTNO against MPI file when saving data in RDS"},
    {"VerifyNameInGetDictation", "Verify patient name in Get Dictation", "b", "1", "n", "y", "", "Prompt the user to verify that the name dictated matches the demographics"},
    {"InvalidOrdersExpr", "Invalid orders expression", "c", "50", "n", "y", "(STATUS=\"CA\") OR (STATUS=\"DC\")", "Orders logical expression. If evaluates True, then do not let user select the order"},
    {"#CC Handling Options:"},
    {"DefaultCCType", "Default CC type", "c", "8", "n", "y", "", "Default CC type (FAX, EMAIL, PRINT) when adding to CC list"},
    {"NoCCDistIfIncomplete", "No CC distribution if incomplete report", "b", "1", "n", "y", "", "Do not distribute CC copies if report is incomplete or missing data"},
    {"PrintAllCCNames", "Print ALL CC Names", "b", "1", "n", "y", "0", "Print cc: name, even if the name is the same as the address name"},
    {"#Distribution Options:"},
    {"UseVer2EmailMethod", "Use v2 Email Method", "b", "1", "n", "y", "0", "Use version 2 email method (i.e. Create .hed files in \\email folder"},
    {"StringExpression1", "String expression #1", "c", "100", "n", "n", "", "String expression for use by X.STREXPR1. Can contain Report table fields."},
    {"StringExpression2", "String expression #2", "c", "100", "n", "n", "", "String expression for use by X.STREXPR2. Can contain Report table fields."},
    {"AddendumPrefixLine", "Addendum prefix line", "c", "100", "n", "n", "", "Line to insert at the top of a report if the report has addendums"},
    {"EnvelopeFormCode", "Envelope form code", "c", "20", "n", "y", "", "Envelope form code for web portal printing"},
    {"RemoteAuthorized", "Authorized remote server name(s)", "c", "100", "n", "y", "", "Authorized Remote Servers Names seperated by a ;"},
    {"IncompleteCustomMarker", "Custom Incomplete Marker", "c", "20", "n", "y", "", "This will override the default <________> value for distribution"},
    {"#Dictation Options:"},
    {"DictationMethod", "Dictation method", "c", "1", "n", "y", "", "Dictation method (T=telephone, H=handheld, P=PC)"},
    {"DictaphoneVer", "Dictaphone Tag File Version", "c", "4", "n", "n", "", "Dictaphone tag file version (1=old, 2=new, 2.1=new with no leading zeros)"},
    {"DictaphoneSiteID", "Dictaphone Site ID", "c", "30", "n", "n", "", "Dictaphone Site ID for Dictatphone tag file interface. Use of bracketed fields is allowed here. Example: R.USER1 (no brackets!)"},
    {"DictaphoneScribe", "Dictaphone Scribe ID", "c", "8", "n", "n", "", "Dictaphone scribe ID for Dictatphone tag file interface"},
    {"DictaphoneUseAuthorID", "Dictaphone use Author ID", "b", "1", "n", "y", "", "Use Author ID instead of provider code in Tag file"},
    {"SNVLPartition", "The Sonavel Server Partition to use", "c", "20", "n", "y", "", "If you export a provider to Sonavel Server, they will use this Partition"},
    {"SNVLPassword", "Default password for Sonavel author", "c", "8", "n", "n", "", "Default password for the Authors imported into Sonavel"},
    {"SNVLDictationKeyMap", "Sonavel Server Dictation Key Map", "c", "30", "n", "n", "", "If you want a specific Key Map besides the default in Sonavel"},
    {"SNVLDefaultExportLocation", "Sonavel Export File Location", "c", "100", "n", "n", "", "Default location is ..\\System\\Web\\SNVL"},
    {"MobileWorkTypeList", "Mobile WorkTypes List", "c", "900", "n", "n", "", "String must be in the following format: code1,description1;code2,desc2;oode3,desc3;"},
    {"MobileScheduleDaysBack", "Mobile Schedule Days", "c", "3", "n", "n", "", "Number of days back from today to send to Mobile device. Default 7."},
    {"MobileScheduleFilter", "Mobile Schedule Status Filter", "c", "900", "n", "n", "", "Additional Exclusions: String must be in the following format: AND [ApptStatus] <> 'STATUSNAME' AND [ApptStatus] <> 'BOOKED'"},
    {"#E-Sign Options:"},
    {"ESigTextSigned", "E-Sign text (Signed)", "c", "250", "n", "n", "", "Override E-Sign text for signed reports"},
    {"ESigTextUnsigned", "E-Sign text (Unsigned)", "c", "250", "n", "n", "", "Override E-Sign text for unsigned reports"},
    {"DoPreSignAfterEdit", "Do Pre-sign after edits", "b", "1", "n", "y", "", "Do pre-sign distributions after editing an unsigned report in Web Portal"},
    {"ESignRDSEditDays", "Report Data edit days after esign", "c", "3", "n", "n", "", "Number of days after esign that the RDS screen can be edited"},
    {"#MModal Rendering Options (if using both AMP1 and AMP2):"},
    {"RenderPath", "Override Rendering Path (UNC)", "c", "60", "n", "n", "", "Overrides the Sys.RenderPath. Used for testing new Rendering server or AMP version."},
    {"AMPVersion", "Override AMP version", "c", "2", "n", "n", "", "Override AnyModalPublish version for testing"},
    {"DoNotSendVRJobs", "Temporarily do not send jobs to VR", "b", "1", "n", "y", "", "Keep VR Active, but do not send new Voice Import jobs to VR"},
    {"#Misc Options:"},
    {"MultipleFacilities", "Site contains multiple facilities", "b", "1", "n", "y", "", "This site contains multiple facilities, for example a Rad group that contracts with multiple hospitals"},
    {"SonavelHomePath", "Override Sonavel home path", "c", "100", "n", "n", "", "Override Sonavel home path for Web Portal"},
    {"NoDST", "No Daylight Savings Time", "b", "1", "n", "y", "", "Site does not observe Daylight Savings Time (DST)"},
    {"DeliveryMethod", "Delivery method code", "c", "20", "n", "y", "", "Delivery method code (PD=Print/Deliver, RP=Remote Print, IF=Interfaced)"},
    {"DeliverySurcharge", "Delivery surcharge", "c", "5", "n", "y", "", "Delivery surcharge to add to billing amount"},
    {"NoAutoReturnJobs", "Do not auto-return checked-out jobs", "b", "1", "n", "y", "", "Tells ZTUPDATE not to auto-return checked-out jobs held longer then xx hours"},
    {"NoOverrideDocSiteVR", "Do not use override doc site for VR", "b", "1", "n", "y", "", "If site uses override site for Doctors, do not use override site when submitting jobs to MM"},
    {"NoFormBodyHeaderWP", "No Form body header in Web Portal display", "b", "1", "n", "y", "", "Do not include the Form body header in the Web Portal report display"},
    {"Dictionary", "Dictionary to use (Default 0 = US)", "c", "2", "n", "n", "", "Specify the Code for the Country(US = 0, UK = 2)"},
    {"Watermark1", "Prelim watermark filename (BMP/JPG)", "c", "40", "n", "y", "", "JPG or BMP Watermark image file in site folder"},
    {"Watermark2", "Final watermark filename (BMP/JPG)", "c", "40", "n", "y", "", "JPG or BMP Watermark image file in site folder"},
    {"BoldIncMarkers", "Make Incomplete markers bold", "b", "1", "n", "y", "1", "Incomplete markers are shown in bold font"},
    {"AllowBlanks", "Allow RDS Ctrl-G fields in Transcribe", "b", "1", "n", "y", "1", "In Transcribe mode, do not prompt the user for blank RDS fields"},
    {"SilverLightAutoSave", "Auto-Save the edited report in SilverLight", "b", "1", "n", "y", "1", "The Silverlight editor will aut-Save the report every 5 minutes."},
    {"EncryptVoiceFiles", "Encrypt Voice Files for ZTClient", "b", "1", "n", "y", "", "Encrypt Voice Files. Requires New Voice Player."},
};

} // namespace

std::span<const ColumnSpec> SitesColumns() { return kColumns; }
std::span<const IndexSpec> SitesIndexes() { return kIndexes; }
std::span<const SettingSpec> SitesSettingSpecs() { return kSettings; }

void Sites_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void Sites_Table::DefineSettings() { SettingsDefinitions = SettingDefinitionStrings(kSettings); }

void Sites_Table::LoadSettings() {
  SaveMemoToStrings("misc");
  ReadSettings(*this);
}

void Sites_Table::Open(int serverType, const std::string& folder) {
  PrepareTable(serverType, true, folder, "SITES", 512);
  DefineIndexes(*this, kIndexes, CurrentSchemaContext());
  OpenTable();
  // A signed-in user sees only the sites of the user's site filter.
  if (!TableHooks().UserSiteFilter) return;
  const std::optional<std::string> filter = TableHooks().UserSiteFilter();
  if (!filter || Trim(*filter).empty()) return;
  SetFilter(*filter);
}

std::string Sites_Table::WorkTypeDescription(const std::string& workType) {
  SaveMemoToStrings("worktypes");
  if (SettingsValues.empty()) return {};
  return Trim(SettingStr(workType, ""));
}

std::string Sites_Table::CurrentSiteCode() { return vStr("site"); }
