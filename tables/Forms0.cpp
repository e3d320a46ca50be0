// The report forms table (page layout, header, footer and options of a form): its columns, indexes
// and settings definitions as data, and its table class.
#include "tables/Forms0.h"

#include "tables/TableSupport.h"

namespace {

constexpr ColumnSpec kColumns[] = {
    {"FORMS_ID", 'A', 1, 0, ColumnRule::RecordId},
    {"Domain", 'C', 5},
    {"Site", 'C', 6},
    {"FormCode", 'C', 15},
    {"SpeedCode", 'C', 1},
    {"FormDesc", 'C', 30},
    {"WorkType", 'C', 8},
    {"Addendum", 'L', 1},
    {"Inactive", 'L', 1},
    {"Fields", 'M', 10},
    {"Misc", 'M', 10},
    {"Extra1", 'C', 50},
    {"Extra2", 'C', 50},
    {"Scribe", 'C', 10},
    {"NoMPISrch", 'L', 1},
    {"RevQueue", 'C', 20},
    {"Notes", 'M', 10},
    {"PageWidth", 'N', 6, 2},
    {"PageHeight", 'N', 6, 2},
    {"Left_Marg", 'N', 6, 2},
    {"Right_Marg", 'N', 6, 2},
    {"Top_Marg", 'N', 6, 2},
    {"Bot_Marg", 'N', 6, 2},
    {"Left2_Marg", 'N', 6, 2},
    {"Right2_Mar", 'N', 6, 2},
    {"Top2_Marg", 'N', 6, 2},
    {"Bot2_Marg", 'N', 6, 2},
    {"Head_Marg", 'N', 6, 2},
    {"Foot_Marg", 'N', 6, 2},
    {"FontName", 'C', 25},
    {"PointSize", 'N', 5, 1},
    {"TabSize", 'N', 6, 2},
    {"RTF_Head", 'M', 10},
    {"RTF_Body", 'M', 10},
    {"RTF_Foot", 'M', 10},
    {"RTF_PgFoot", 'M', 10},
    {"RTF_Head2", 'M', 10},
    {"RTF_PgFoot2", 'M', 10},
    {"NoInsFoot", 'L', 1},
    {"Landscape", 'L', 1},
    {"NoPg2Head", 'L', 1},
    {"NoPg1Head", 'L', 1},
    {"Use1stHead", 'L', 1},
    {"Use1stFoot", 'L', 1},
    {"HideFormat", 'L', 1},
    {"BMPFile", 'C', 60},
    {"BMPTop", 'N', 6, 2},
    {"BMPLeft", 'N', 6, 2},
    {"BMPPg1Only", 'L', 1},
    {"AutoPgNum", 'L', 1},
    {"AutoPgLoc", 'C', 6},
    {"AutoPgSkip", 'L', 1},
    {"OrphanCtrl", 'C', 10},
    {"MinLines", 'N', 4},
    {"NoCCList", 'L', 1},
    {"PrtPause", 'L', 1},
    {"PrtPrompt", 'C', 80},
    {"HoldInc", 'L', 1},
    {"HoldDemo", 'L', 1},
    {"HoldExpr", 'M', 10},
    {"Distrib", 'M', 10},
    {"IFDesc", 'C', 50},
    {"CCDevice", 'C', 20},
    {"RemSite", 'C', 6},
    {"PaperType", 'C', 10},
    {"StaticCDA", 'M', 10},
    {"ElecSig", 'L', 1},
    {"ESigDist", 'L', 1},
    {"ESigPrompt", 'L', 1},
    {"ESigPre", 'L', 1},
    {"ESigPost", 'L', 1},
    {"ESigCC", 'C', 10},
    {"SubjField", 'C', 1},
    {"MPILookup", 'C', 1},
    {"VoiceField", 'C', 10},
    {"NormGoal", 'N', 5, 1},
    {"StatGoal", 'N', 5, 1},
    {"SiteCalc", 'C', 15},
    {"TranCalc", 'C', 15},
    {"HeadChars", 'N', 5},
    {"FootChars", 'N', 5},
    {"FootLines", 'N', 5},
    {"StatCode", 'C', 10},
    {"StatDesc", 'C', 30},
    {"AutoAging", 'N', 6, 2},
    {"Weight", 'N', 6, 2},
    {"NoCount", 'L', 1},
    {"VRActive", 'L', 1},
    {"VRUseAME", 'C', 1},
    {"VRQorvEdit", 'L', 1},
    {"VRNoFooter", 'L', 1},
    {"MMWorkType", 'C', 30},
    {"ConcordWorkType", 'C', 30},
    {"VRNoReFMT", 'L', 1},
    {"VRNoRemBL", 'L', 1},
    {"DateModified", 'T', 8},
};

constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "SITE;FORMCODE", IndexUnique},
    {"SPEEDCODE", "SITE;SPEEDCODE;FORMCODE"},
    {"WORKTYPE", "SITE;WORKTYPE"},
    {"FORMS_ID", "FORMS_ID"},
};

constexpr SettingSpec kSettings[] = {
    {"#Formatting Options:"},
    {"AllowDifferentFonts", "Allow user to change fonts", "b", "1", "n", "y", "0", "Allow user to change fonts in a report"},
    {"AllowUnprotectText", "Allow user to unprotect text", "b", "1", "n", "y", "0", "Allow user to unprotect text in a report"},
    {"AllowNormalText", "Allow user to set text as normal", "b", "1", "n", "y", "0", "Allow user to set text as normal"},
    {"NoFooterOnFirst", "No Footer on First Page", "b", "1", "n", "y", "", "Do not print the footer on the first page"},
    {"FooterOnlyOnFirst", "Footer only on First Page", "b", "1", "n", "y", "", "Only print the page footer on the first page"},
    {"AllowFitToPage", "Allow fit-to-page", "b", "1", "n", "y", "0", "Enables the Fit-to-Page menu in word processing"},
    {"AutoFitToPage", "Auto fit-to-page", "b", "1", "n", "y", "0", "Automatically do fit-to-page at print time"},
    {"FitToPageMinSize", "Fit-to-page min font size", "c", "2", "n", "y", "8", "Minimum font size for fit-to-page"},
    {"AutoIndentTabs", "Auto indent tabs", "b", "1", "n", "y", "0", "Auto indent tabs (like Word)"},
    {"ProtectPastedText", "Protect text pasted from report lookup", "b", "1", "n", "y", "", "Protect the text that was pasted in from a previous report search"},
    {"#Report Data Screen Options:"},
    {"NoCheckMPIFields", "No check of MPI fields in RDS", "b", "1", "n", "y", "0", "Do not check MRUN and ACCTNO against MPI file when saving data in RDS. Overrides Site flag."},
    {"CheckOrders", "Check orders", "b", "1", "n", "y", "0", "Verify that order numbers are valid and match patient"},
    {"CheckOrderNotUsed", "Check order not already transcribed", "b", "1", "n", "y", "", "Verify that the order selected has not already been transcribed"},
    {"VoiceField", "Voice subject field", "c", "15", "n", "y", "", "Field in the Voice table that contains the Subject ID. Default is SUBJECT."},
    {"RDSCustomEditCheck", "RDS custom edit check code", "c", "10", "n", "y", "", "Custom edit check to be done at SAVE time in the RDS screen"},
    {"#Billing and Payroll Calculation Options:"},
    {"HeaderLines", "Gross header lines", "c", "4", "n", "y", "", "Number of additional lines to add to GROSS lines"},
    {"FooterLines", "Gross footer lines", "c", "4", "n", "y", "", "Number of additional lines to add to GROSS lines"},
    {"BillLineCountAdj", "Gross lines billing adj", "c", "6", "n", "y", "", "Number of lines to adjust GROSS lines"},
    {"TranLineCountAdj", "Gross lines Transcription adj", "c", "6", "n", "y", "", "Number of lines to adjust GROSS lines"},
    {"BillCharCountAdj", "Billing character adjustment", "c", "6", "n", "y", "", "Number of characters to adjust Billing character count"},
    {"TranCharCountAdj", "Transcription character adjustment", "c", "6", "n", "y", "", "Number of characters to adjust Transcription character count"},
    {"DocumentSurcharge", "Document surcharge rate", "c", "5", "n", "y", "", "Document surcharge to add to billing amount"},
    {"LineSurcharge", "Line surcharge", "c", "5", "n", "y", "", "Line surcharge to add to billing amount"},
    {"TATLatePenalty", "TAT late penalty amount", "c", "7", "n", "n", "", "Late TAT penalty amount."},
    {"#Distribution Options:"},
    {"BoldBeforeFaxing", "Bold before faxing", "b", "1", "n", "y", "0", "Bold all characters before faxing report to make report darker"},
    {"BodyHeader", "Body header template code", "c", "50", "n", "y", "", "Optional body header template code to be inserted at top of body at print time"},
    {"InsertTabInCCList", "Insert second tab in cc:List", "b", "1", "n", "y", "0", "When inserting cc names, insert a second tab to make the names line up"},
    {"NoCCDistribution", "Do not distribute CC copies", "b", "1", "n", "y", "", "Do not distribute CC copies"},
    {"NoCCDocTypeList", "No CC for these Doctor types", "c", "10", "n", "Y", "", "No CC if doctor is: D=Dictating; A=Attending; R=Referring; C=Consulting; O=Ordering; M=Admitting; S=Surgeon; 1=Doctor1; 2=Doctor2)"},
    {"WordTemplateFile", "Word Template filename", "c", "40", "n", "n", "", "Filename of the template document to be used with printing using Word"},
    {"InsertTemplate", "Insert template when importing", "c", "15", "n", "y", "", "Template code to insert at top of body when importing reports (MTRepImp.exe)"},
    {"CoverLetterForm", "Cover Letter form code", "c", "20", "n", "y", "", "Form code of the cover letter to print"},
    {"RemoveExtraReturn", "Remove extra return after Signature", "b", "1", "n", "y", "0", "Remove the second hard return after the signature block"},
    {"#E-Sign Options:"},
    {"ESignExpression", "E-Sign logical expression", "c", "500", "n", "n", "", "Optional logical expression to be performed before putting report on e-sign"},
    {"BoldPreSignText", "Bold edited text in pre-sign reports", "b", "1", "n", "y", "", "Bold all new text when editing reports in pre-sign status"},
    {"ESignAttestation", "Prompt for Attestation with e-sign", "b", "1", "n", "n", "", "Prompt attending for attestation statement when e-signing in Web Portal"},
    {"#Misc Options:"},
    {"ExtSiteCode", "External site code", "c", "3", "n", "y", "", "External site code for exporting reports in qorv_import format"},
    {"ExtScribeCode", "External scribe code", "c", "3", "n", "y", "", "External scribe code for exporting reports in qorv_import format"},
    {"ExtFormCode", "External form code", "c", "15", "n", "y", "", "External form code for exporting reports in qorv_import format"},
    {"ReconIgnore", "Ignore during reconciliation", "b", "1", "n", "y", "", "Ignore this form type during the report reconciliation process"},
    {"EmailTypeNS", "Non-Secure email type", "c", "1", "n", "y", "3", "1=Note, 2=Branded Email, 3=Std email"},
    {"Watermark1", "Preliminary watermark filename (BMP or JPG)", "c", "40", "n", "y", "", "JPG or BMP Watermark image file in site folder"},
    {"Watermark2", "Final watermark filename (BMP or JPG)", "c", "40", "n", "y", "", "JPG or BMP Watermark image file in site folder"},
};

} // namespace

std::span<const ColumnSpec> FormsColumns() { return kColumns; }
std::span<const IndexSpec> FormsIndexes() { return kIndexes; }
std::span<const SettingSpec> FormsSettingSpecs() { return kSettings; }

void Forms_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void Forms_Table::DefineSettings() { SettingsDefinitions = SettingDefinitionStrings(kSettings); }

void Forms_Table::LoadSettings() {
  SaveMemoToStrings("misc");
  ReadSettings(*this);
}

void Forms_Table::Open(int serverType, const std::string& folder) {
  PrepareTable(serverType, true, folder, "Forms", 512);
  DefineIndexes(*this, kIndexes, CurrentSchemaContext());
  OpenTable();
}
