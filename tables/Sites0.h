// The sites table (one record per site): its columns, indexes and the settings of its "Misc" memo.
#pragma once

#include "tables/SettingsDefinitions.h"
#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"
#include "util/StrUtils.h"

#include <span>
#include <string>

// Declares the site table, whose many options live as setting lines in a memo instead of columns
// of their own. One macro list describes those options and is expanded three times: into
// properties, into the code that reads them, and in the source file into their definitions.
// Sites_Table joins the table base with the settings struct, so the table can act as reader for
// its own properties. The properties hold what the last LoadSettings call read, so after a move to
// another record they describe it only once LoadSettings has run for it.
std::span<const ColumnSpec> SitesColumns();
// TableClasses.h names this function in the entry for Sites, so the table list and
// Sites_Table::Open work from the same index array. The span points at constant data with static
// storage; callers may keep it and never free it.
std::span<const IndexSpec> SitesIndexes();
// Gives the definitions in the order of the macro list, headings included, since the array behind
// it is built with a macro for headings too. DefineSettings converts the same array to strings, so
// both views of the settings change together when the list is edited.
std::span<const SettingSpec> SitesSettingSpecs();

// Each setting once, in the order of its definition list: S(property, reader, reader's default,
// key, caption, type, length, flag 1, flag 2, offered default, help) for a setting the class reads,
// D(key, ...) for one it only defines, H(heading).
#define QORV_SITES_SETTINGS(S, D, H) \
  H("#Report Data Options:") \
  S(NoCheckMPIFields, Bool, false, "NoCheckMPIFields", "No check of MPI fields in RDS", "b", "1", "n", "y", "0", "Do not check MRUN and ACCTNO against MPI file when saving data in RDS") \
  S(VerifyNameInGetDictation, Bool, false, "VerifyNameInGetDictation", "Verify patient name in Get Dictation", "b", "1", "n", "y", "", "Prompt the user to verify that the name dictated matches the demographics") \
  S(InvalidOrdersExpr, Str, "(STATUS=\"CA\") OR (STATUS=\"DC\")", "InvalidOrdersExpr", "Invalid orders expression", "c", "50", "n", "y", "(STATUS=\"CA\") OR (STATUS=\"DC\")", "Orders logical expression. If evaluates True, then do not let user select the order") \
  H("#CC Handling Options:") \
  S(DefaultCCType, UpperStr, "", "DefaultCCType", "Default CC type", "c", "8", "n", "y", "", "Default CC type (FAX, EMAIL, PRINT) when adding to CC list") \
  S(NoCCDistIfIncomplete, Bool, false, "NoCCDistIfIncomplete", "No CC distribution if incomplete report", "b", "1", "n", "y", "", "Do not distribute CC copies if report is incomplete or missing data") \
  S(PrintAllCCNames, Bool, false, "PrintAllCCNames", "Print ALL CC Names", "b", "1", "n", "y", "0", "Print cc: name, even if the name is the same as the address name") \
  H("#Distribution Options:") \
  S(UseVer2EmailMethod, Bool, false, "UseVer2EmailMethod", "Use v2 Email Method", "b", "1", "n", "y", "0", "Use version 2 email method (i.e. Create .hed files in \\email folder") \
  S(StringExpression1, Str, "", "StringExpression1", "String expression #1", "c", "100", "n", "n", "", "String expression for use by X.STREXPR1. Can contain Report table fields.") \
  S(StringExpression2, Str, "", "StringExpression2", "String expression #2", "c", "100", "n", "n", "", "String expression for use by X.STREXPR2. Can contain Report table fields.") \
  S(AddendumPrefixLine, Str, "", "AddendumPrefixLine", "Addendum prefix line", "c", "100", "n", "n", "", "Line to insert at the top of a report if the report has addendums") \
  S(EnvelopeFormCode, Str, "", "EnvelopeFormCode", "Envelope form code", "c", "20", "n", "y", "", "Envelope form code for web portal printing") \
  S(RemoteAuthorized, Str, "", "RemoteAuthorized", "Authorized remote server name(s)", "c", "100", "n", "y", "", "Authorized Remote Servers Names seperated by a ;") \
  S(IncompleteCustomMarker, Str, "", "IncompleteCustomMarker", "Custom Incomplete Marker", "c", "20", "n", "y", "", "This will override the default <________> value for distribution") \
  H("#Dictation Options:") \
  S(DictationMethod, Str, "", "DictationMethod", "Dictation method", "c", "1", "n", "y", "", "Dictation method (T=telephone, H=handheld, P=PC)") \
  S(DictaphoneVer, Str, "", "DictaphoneVer", "Dictaphone Tag File Version", "c", "4", "n", "n", "", "Dictaphone tag file version (1=old, 2=new, 2.1=new with no leading zeros)") \
  S(DictaphoneSiteID, Str, "", "DictaphoneSiteID", "Dictaphone Site ID", "c", "30", "n", "n", "", "Dictaphone Site ID for Dictatphone tag file interface. Use of bracketed fields is allowed here. Example: R.USER1 (no brackets!)") \
  S(DictaphoneScribe, Str, "", "DictaphoneScribe", "Dictaphone Scribe ID", "c", "8", "n", "n", "", "Dictaphone scribe ID for Dictatphone tag file interface") \
  S(DictaphoneUseAuthorID, Bool, false, "DictaphoneUseAuthorID", "Dictaphone use Author ID", "b", "1", "n", "y", "", "Use Author ID instead of provider code in Tag file") \
  S(SNVLPartition, Str, "", "SNVLPartition", "The Sonavel Server Partition to use", "c", "20", "n", "y", "", "If you export a provider to Sonavel Server, they will use this Partition") \
  S(SNVLPassword, Str, "", "SNVLPassword", "Default password for Sonavel author", "c", "8", "n", "n", "", "Default password for the Authors imported into Sonavel") \
  S(SNVLDictationKeyMap, Str, "", "SNVLDictationKeyMap", "Sonavel Server Dictation Key Map", "c", "30", "n", "n", "", "If you want a specific Key Map besides the default in Sonavel") \
  S(SNVLDefaultExportLocation, Str, "", "SNVLDefaultExportLocation", "Sonavel Export File Location", "c", "100", "n", "n", "", "Default location is ..\\System\\Web\\SNVL") \
  S(MobileWorkTypeList, Str, "", "MobileWorkTypeList", "Mobile WorkTypes List", "c", "900", "n", "n", "", "String must be in the following format: code1,description1;code2,desc2;oode3,desc3;") \
  S(MobileScheduleDaysBack, Int, 7, "MobileScheduleDaysBack", "Mobile Schedule Days", "c", "3", "n", "n", "", "Number of days back from today to send to Mobile device. Default 7.") \
  S(MobileScheduleFilter, Str, "", "MobileScheduleFilter", "Mobile Schedule Status Filter", "c", "900", "n", "n", "", "Additional Exclusions: String must be in the following format: AND [ApptStatus] <> 'STATUSNAME' AND [ApptStatus] <> 'BOOKED'") \
  H("#E-Sign Options:") \
  S(ESigTextSigned, Str, "", "ESigTextSigned", "E-Sign text (Signed)", "c", "250", "n", "n", "", "Override E-Sign text for signed reports") \
  S(ESigTextUnsigned, Str, "", "ESigTextUnsigned", "E-Sign text (Unsigned)", "c", "250", "n", "n", "", "Override E-Sign text for unsigned reports") \
  S(DoPreSignAfterEdit, Bool, false, "DoPreSignAfterEdit", "Do Pre-sign after edits", "b", "1", "n", "y", "", "Do pre-sign distributions after editing an unsigned report in Web Portal") \
  S(ESignRDSEditDays, Int, 0, "ESignRDSEditDays", "Report Data edit days after esign", "c", "3", "n", "n", "", "Number of days after esign that the RDS screen can be edited") \
  H("#MModal Rendering Options (if using both AMP1 and AMP2):") \
  S(RenderPath, Str, "", "RenderPath", "Override Rendering Path (UNC)", "c", "60", "n", "n", "", "Overrides the Sys.RenderPath. Used for testing new Rendering server or AMP version.") \
  S(AmpVersion, Str, "", "AMPVersion", "Override AMP version", "c", "2", "n", "n", "", "Override AnyModalPublish version for testing") \
  S(DoNotSendVRJobs, Bool, false, "DoNotSendVRJobs", "Temporarily do not send jobs to VR", "b", "1", "n", "y", "", "Keep VR Active, but do not send new Voice Import jobs to VR") \
  H("#Misc Options:") \
  S(MultipleFacilities, Bool, false, "MultipleFacilities", "Site contains multiple facilities", "b", "1", "n", "y", "", "This site contains multiple facilities, for example a Rad group that contracts with multiple hospitals") \
  S(SonavelHomePath, Str, "", "SonavelHomePath", "Override Sonavel home path", "c", "100", "n", "n", "", "Override Sonavel home path for Web Portal") \
  S(NoDST, Bool, false, "NoDST", "No Daylight Savings Time", "b", "1", "n", "y", "", "Site does not observe Daylight Savings Time (DST)") \
  S(DeliveryMethod, Str, "", "DeliveryMethod", "Delivery method code", "c", "20", "n", "y", "", "Delivery method code (PD=Print/Deliver, RP=Remote Print, IF=Interfaced)") \
  S(DeliverySurcharge, Float, 0.0, "DeliverySurcharge", "Delivery surcharge", "c", "5", "n", "y", "", "Delivery surcharge to add to billing amount") \
  S(NoAutoReturnJobs, Bool, false, "NoAutoReturnJobs", "Do not auto-return checked-out jobs", "b", "1", "n", "y", "", "Tells ZTUPDATE not to auto-return checked-out jobs held longer then xx hours") \
  S(NoOverrideDocSiteVR, Bool, false, "NoOverrideDocSiteVR", "Do not use override doc site for VR", "b", "1", "n", "y", "", "If site uses override site for Doctors, do not use override site when submitting jobs to MM") \
  S(NoFormBodyHeaderWP, Bool, false, "NoFormBodyHeaderWP", "No Form body header in Web Portal display", "b", "1", "n", "y", "", "Do not include the Form body header in the Web Portal report display") \
  S(Dictionary, Str, "0", "Dictionary", "Dictionary to use (Default 0 = US)", "c", "2", "n", "n", "", "Specify the Code for the Country(US = 0, UK = 2)") \
  S(Watermark1, Str, "", "Watermark1", "Prelim watermark filename (BMP/JPG)", "c", "40", "n", "y", "", "JPG or BMP Watermark image file in site folder") \
  S(Watermark2, Str, "", "Watermark2", "Final watermark filename (BMP/JPG)", "c", "40", "n", "y", "", "JPG or BMP Watermark image file in site folder") \
  S(BoldIncMarkers, Bool, true, "BoldIncMarkers", "Make Incomplete markers bold", "b", "1", "n", "y", "1", "Incomplete markers are shown in bold font") \
  S(AllowBlanks, Bool, true, "AllowBlanks", "Allow RDS Ctrl-G fields in Transcribe", "b", "1", "n", "y", "1", "In Transcribe mode, do not prompt the user for blank RDS fields") \
  S(SilverLightAutoSave, Bool, true, "SilverLightAutoSave", "Auto-Save the edited report in SilverLight", "b", "1", "n", "y", "1", "The Silverlight editor will aut-Save the report every 5 minutes.") \
  S(EncryptVoiceFiles, Bool, false, "EncryptVoiceFiles", "Encrypt Voice Files for ZTClient", "b", "1", "n", "y", "", "Encrypt Voice Files. Requires New Voice Player.")

// The settings the reader takes from the current record's memo, named by their keys.
struct SitesSettings {
  // Expands the list into one property for each S entry, while D and H entries are skipped because
  // they have no value to keep. The first argument names the property, the second picks the reader
  // and the third is the reader's default. The fourth is the key looked up in the memo, and it
  // need not be spelled like the property: AmpVersion is read under "AMPVersion". Renaming a
  // property therefore touches only code, but changing a key means that lines already stored under
  // the old key are no longer found.
  QORV_SITES_SETTINGS(QORV_SETTING_PROPERTY, QORV_SETTING_SKIP, QORV_SETTING_SKIP)

  // Reads every setting through a reader of the memo lines.
  template <class Reader>
  void ReadSettings(Reader& r) {
    // Expanding the same list again keeps the reads in step with the properties, so a new S entry
    // needs no further line here. Each entry has two defaults that must be kept apart: the third
    // argument belongs to the reader, the tenth is the one offered in the definition. For
    // BoldIncMarkers they agree, true and "1"; for MobileScheduleDaysBack the reader's default is
    // 7 while the offered one is empty. Changing the offered default alone does not change what
    // this function falls back on.
    QORV_SITES_SETTINGS(QORV_SETTING_READ, QORV_SETTING_SKIP, QORV_SETTING_SKIP)
  }
};

// The table is its own reader: LoadSettings passes *this to ReadSettings, which works because the
// template accepts any type with the reader functions the expanded list calls. The settings struct
// thus needs to know nothing of the table class. Both bases share one object, so property names
// from the list must not clash with members of TZelAdsTable that callers rely on, as a name found
// in both bases is ambiguous when used through Sites_Table.
class Sites_Table : public TZelAdsTable, public SitesSettings {
public:
  // The name is a literal, so renaming the class does not change it; the two have to be edited
  // together.
  std::string ClassName() const override { return "Sites_Table"; }
  // Rebuilds FieldDefinitions from the column array under the current schema context. The type of
  // SITES_ID depends on that context, so the result can differ between installations although the
  // array is the same.
  void DefineFields() override;
  // Replaces SettingsDefinitions with strings made from the settings array. It describes which
  // settings exist and reads no record, so it leaves the properties untouched; LoadSettings is the
  // call that fills them.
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
