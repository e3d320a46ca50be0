// The report forms table (page layout, header, footer and options of a form): its columns, indexes
// and the settings of its "Misc" memo.
#pragma once

#include "tables/SettingsDefinitions.h"
#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"
#include "util/StrUtils.h"

#include <span>
#include <string>

// Describes the forms table twice over: as spans of columns, indexes and setting specs, and as a
// table class that carries the settings as members. One macro list holds the settings; it is
// expanded once to declare the members and once to read them, so the two cannot drift apart.
// DefineFields and DefineSettings set up the definitions, Open attaches the file, and LoadSettings
// then fills the members from the memo of the record the table stands on. The members are shared
// state of the table object and describe one record at a time.
std::span<const ColumnSpec> FormsColumns();
// Spans do not own their elements, so what they point to has to outlive the callers that keep one.
std::span<const IndexSpec> FormsIndexes();
// Offers the settings as data, for code that needs keys, captions, types and lengths without a
// table object or an open record.
std::span<const SettingSpec> FormsSettingSpecs();

// Each setting once, in the order of its definition list: S(property, reader, reader's default,
// key, caption, type, length, flag 1, flag 2, offered default, help) for a setting the class reads,
// D(key, ...) for one it only defines, H(heading).
#define QORV_FORMS_SETTINGS(S, D, H) \
  H("#Formatting Options:") \
  S(AllowDifferentFonts, Bool, false, "AllowDifferentFonts", "Allow user to change fonts", "b", "1", "n", "y", "0", "Allow user to change fonts in a report") \
  S(AllowUnprotectText, Bool, false, "AllowUnprotectText", "Allow user to unprotect text", "b", "1", "n", "y", "0", "Allow user to unprotect text in a report") \
  S(AllowNormalText, Bool, false, "AllowNormalText", "Allow user to set text as normal", "b", "1", "n", "y", "0", "Allow user to set text as normal") \
  D("NoFooterOnFirst", "No Footer on First Page", "b", "1", "n", "y", "", "Do not print the footer on the first page") \
  D("FooterOnlyOnFirst", "Footer only on First Page", "b", "1", "n", "y", "", "Only print the page footer on the first page") \
  S(AllowFitToPage, Bool, false, "AllowFitToPage", "Allow fit-to-page", "b", "1", "n", "y", "0", "Enables the Fit-to-Page menu in word processing") \
  S(AutoFitToPage, Bool, false, "AutoFitToPage", "Auto fit-to-page", "b", "1", "n", "y", "0", "Automatically do fit-to-page at print time") \
  S(FitToPageMinSize, Int, 8, "FitToPageMinSize", "Fit-to-page min font size", "c", "2", "n", "y", "8", "Minimum font size for fit-to-page") \
  S(AutoIndentTabs, Bool, false, "AutoIndentTabs", "Auto indent tabs", "b", "1", "n", "y", "0", "Auto indent tabs (like Word)") \
  S(ProtectPastedText, Bool, false, "ProtectPastedText", "Protect text pasted from report lookup", "b", "1", "n", "y", "", "Protect the text that was pasted in from a previous report search") \
  H("#Report Data Screen Options:") \
  S(NoCheckMPIFields, Bool, false, "NoCheckMPIFields", "No check of MPI fields in RDS", "b", "1", "n", "y", "0", "Do not check MRUN and ACCTNO against MPI file when saving data in RDS. Overrides Site flag.") \
  S(CheckOrders, Bool, true, "CheckOrders", "Check orders", "b", "1", "n", "y", "0", "Verify that order numbers are valid and match patient") \
  S(CheckOrderNotUsed, Bool, false, "CheckOrderNotUsed", "Check order not already transcribed", "b", "1", "n", "y", "", "Verify that the order selected has not already been transcribed") \
  D("VoiceField", "Voice subject field", "c", "15", "n", "y", "", "Field in the Voice table that contains the Subject ID. Default is SUBJECT.") \
  S(RDSCustomEditCheck, Str, "", "RDSCustomEditCheck", "RDS custom edit check code", "c", "10", "n", "y", "", "Custom edit check to be done at SAVE time in the RDS screen") \
  H("#Billing and Payroll Calculation Options:") \
  S(HeaderLines, Int, 0, "HeaderLines", "Gross header lines", "c", "4", "n", "y", "", "Number of additional lines to add to GROSS lines") \
  S(FooterLines, Int, 0, "FooterLines", "Gross footer lines", "c", "4", "n", "y", "", "Number of additional lines to add to GROSS lines") \
  S(BillLineCountAdj, Int, 0, "BillLineCountAdj", "Gross lines billing adj", "c", "6", "n", "y", "", "Number of lines to adjust GROSS lines") \
  S(TranLineCountAdj, Int, 0, "TranLineCountAdj", "Gross lines Transcription adj", "c", "6", "n", "y", "", "Number of lines to adjust GROSS lines") \
  S(BillCharCountAdj, Int, 0, "BillCharCountAdj", "Billing character adjustment", "c", "6", "n", "y", "", "Number of characters to adjust Billing character count") \
  S(TranCharCountAdj, Int, 0, "TranCharCountAdj", "Transcription character adjustment", "c", "6", "n", "y", "", "Number of characters to adjust Transcription character count") \
  S(DocumentSurcharge, Float, 0.0, "DocumentSurcharge", "Document surcharge rate", "c", "5", "n", "y", "", "Document surcharge to add to billing amount") \
  S(LineSurcharge, Float, 0.0, "LineSurcharge", "Line surcharge", "c", "5", "n", "y", "", "Line surcharge to add to billing amount") \
  S(TATLatePenalty, Float, 0.0, "TATLatePenalty", "TAT late penalty amount", "c", "7", "n", "n", "", "Late TAT penalty amount.") \
  H("#Distribution Options:") \
  S(BoldBeforeFaxing, Bool, false, "BoldBeforeFaxing", "Bold before faxing", "b", "1", "n", "y", "0", "Bold all characters before faxing report to make report darker") \
  S(BodyHeader, Str, "", "BodyHeader", "Body header template code", "c", "50", "n", "y", "", "Optional body header template code to be inserted at top of body at print time") \
  S(InsertTabInCCList, Bool, false, "InsertTabInCCList", "Insert second tab in cc:List", "b", "1", "n", "y", "0", "When inserting cc names, insert a second tab to make the names line up") \
  S(NoCCDistribution, Bool, false, "NoCCDistribution", "Do not distribute CC copies", "b", "1", "n", "y", "", "Do not distribute CC copies") \
  S(NoCCDocTypeList, Str, "", "NoCCDocTypeList", "No CC for these Doctor types", "c", "10", "n", "Y", "", "No CC if doctor is: D=Dictating; A=Attending; R=Referring; C=Consulting; O=Ordering; M=Admitting; S=Surgeon; 1=Doctor1; 2=Doctor2)") \
  S(WordTemplateFile, Str, "", "WordTemplateFile", "Word Template filename", "c", "40", "n", "n", "", "Filename of the template document to be used with printing using Word") \
  S(InsertTemplate, UpperStr, "", "InsertTemplate", "Insert template when importing", "c", "15", "n", "y", "", "Template code to insert at top of body when importing reports (MTRepImp.exe)") \
  S(CoverLetterForm, Str, "", "CoverLetterForm", "Cover Letter form code", "c", "20", "n", "y", "", "Form code of the cover letter to print") \
  S(RemoveExtraReturn, Bool, false, "RemoveExtraReturn", "Remove extra return after Signature", "b", "1", "n", "y", "0", "Remove the second hard return after the signature block") \
  H("#E-Sign Options:") \
  S(ESignExpression, Str, "", "ESignExpression", "E-Sign logical expression", "c", "500", "n", "n", "", "Optional logical expression to be performed before putting report on e-sign") \
  S(BoldPreSignText, Bool, false, "BoldPreSignText", "Bold edited text in pre-sign reports", "b", "1", "n", "y", "", "Bold all new text when editing reports in pre-sign status") \
  S(ESignAttestation, Bool, false, "ESignAttestation", "Prompt for Attestation with e-sign", "b", "1", "n", "n", "", "Prompt attending for attestation statement when e-signing in Web Portal") \
  H("#Misc Options:") \
  S(ExtSiteCode, UpperStr, "", "ExtSiteCode", "External site code", "c", "3", "n", "y", "", "External site code for exporting reports in qorv_import format") \
  S(ExtScribeCode, UpperStr, "", "ExtScribeCode", "External scribe code", "c", "3", "n", "y", "", "External scribe code for exporting reports in qorv_import format") \
  S(ExtFormCode, UpperStr, "", "ExtFormCode", "External form code", "c", "15", "n", "y", "", "External form code for exporting reports in qorv_import format") \
  S(ReconIgnore, Bool, false, "ReconIgnore", "Ignore during reconciliation", "b", "1", "n", "y", "", "Ignore this form type during the report reconciliation process") \
  S(EmailTypeNS, Str, "", "EmailTypeNS", "Non-Secure email type", "c", "1", "n", "y", "3", "1=Note, 2=Branded Email, 3=Std email") \
  S(Watermark1, Str, "", "Watermark1", "Preliminary watermark filename (BMP or JPG)", "c", "40", "n", "y", "", "JPG or BMP Watermark image file in site folder") \
  S(Watermark2, Str, "", "Watermark2", "Final watermark filename (BMP or JPG)", "c", "40", "n", "y", "", "JPG or BMP Watermark image file in site folder")

// The settings the reader takes from the current record's memo, named by their keys.
struct FormsSettings {
  // Expands the list with a property for S entries and nothing for D and H. FitToPageMinSize
  // therefore becomes a member, while NoFooterOnFirst, FooterOnlyOnFirst and VoiceField do not and
  // cannot be used as properties here. Turning a D entry into an S entry takes a property name, a
  // reader and a reader's default as extra leading arguments. Key and property are separate
  // arguments, spelled alike in the S entries; the key is the text looked up in stored memos, so
  // changing it would leave existing values unread.
  QORV_FORMS_SETTINGS(QORV_SETTING_PROPERTY, QORV_SETTING_SKIP, QORV_SETTING_SKIP)

  // Reads every setting through a reader of the memo lines.
  template <class Reader>
  void ReadSettings(Reader& r) {
    // Walks the same list in the same order, now with a read for each S entry. The reader's
    // default and the offered default are independent: FitToPageMinSize has 8 and "8", but
    // EmailTypeNS has an empty reader's default and an offered "3", so a memo without that key
    // reads as empty, not as 3. The Reader type has to support the reader names used in the list:
    // Bool, Int, Float, Str and UpperStr. UpperStr is used for codes such as InsertTemplate and
    // ExtSiteCode.
    QORV_FORMS_SETTINGS(QORV_SETTING_READ, QORV_SETTING_SKIP, QORV_SETTING_SKIP)
  }
};

// Inheriting FormsSettings makes each S setting a direct member of the table, so callers write the
// property name on the table object itself. The values belong to the record that LoadSettings last
// read; use them for another record only after its memo has been loaded too.
class Forms_Table : public TZelAdsTable, public FormsSettings {
public:
  std::string ClassName() const override { return "Forms_Table"; }
  // Overrides the base class hook for the columns, so code that holds only a TZelAdsTable can
  // still have this table define its own.
  void DefineFields() override;
  // Concerns the definitions of the settings, not their values: D entries and headings count here,
  // whereas LoadSettings deals only with the entries that have a property.
  void DefineSettings() override;
  // Reads the settings of the current record's "Misc" memo into the properties.
  void LoadSettings() override;
  // Opens the file "Forms" in the folder with its indexes.
  void Open(int serverType, const std::string& folder);
};
