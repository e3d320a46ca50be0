// The report forms table (page layout, header, footer and options of a form): its columns, indexes
// and the settings of its "Misc" memo.
#pragma once

#include "tables/SettingsDefinitions.h"
#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"
#include "util/StrUtils.h"

#include <span>
#include <string>

std::span<const ColumnSpec> FormsColumns();
std::span<const IndexSpec> FormsIndexes();
std::span<const SettingSpec> FormsSettingSpecs();

// The settings the reader takes from the current record's memo, named by their keys.
struct FormsSettings {
  bool AllowDifferentFonts = false;
  bool AllowUnprotectText = false;
  bool AllowNormalText = false;
  bool CheckOrders = true;
  bool AllowFitToPage = false;
  bool AutoFitToPage = false;
  int FitToPageMinSize = 8;
  int HeaderLines = 0;
  int FooterLines = 0;
  int BillLineCountAdj = 0;
  int TranLineCountAdj = 0;
  int BillCharCountAdj = 0;
  int TranCharCountAdj = 0;
  bool AutoIndentTabs = false;
  bool BoldBeforeFaxing = false;
  bool RemoveExtraReturn = false;
  std::string InsertTemplate;
  std::string ExtSiteCode;
  std::string ExtFormCode;
  std::string ExtScribeCode;
  double LineSurcharge = 0.0;
  double DocumentSurcharge = 0.0;
  bool InsertTabInCCList = false;
  double TATLatePenalty = 0.0;
  std::string RDSCustomEditCheck;
  std::string ESignExpression;
  std::string BodyHeader;
  bool BoldPreSignText = false;
  bool ProtectPastedText = false;
  bool ReconIgnore = false;
  std::string EmailTypeNS;
  bool CheckOrderNotUsed = false;
  std::string WordTemplateFile;
  bool NoCCDistribution = false;
  bool NoCheckMPIFields = false;
  std::string NoCCDocTypeList;
  bool ESignAttestation = false;
  std::string CoverLetterForm;
  std::string Watermark1;
  std::string Watermark2;

  // Reads every setting, in the fixed order, through a reader of the memo lines.
  template <class Reader>
  void ReadSettings(Reader& r);
};

template <class Reader>
void FormsSettings::ReadSettings(Reader& r) {
  AllowDifferentFonts = r.SettingBool("AllowDifferentFonts", false);
  AllowUnprotectText = r.SettingBool("AllowUnprotectText", false);
  AllowNormalText = r.SettingBool("AllowNormalText", false);
  CheckOrders = r.SettingBool("CheckOrders", true);
  AllowFitToPage = r.SettingBool("AllowFitToPage", false);
  AutoFitToPage = r.SettingBool("AutoFitToPage", false);
  FitToPageMinSize = r.SettingInt("FitToPageMinSize", 8);
  HeaderLines = r.SettingInt("HeaderLines", 0);
  FooterLines = r.SettingInt("FooterLines", 0);
  BillLineCountAdj = r.SettingInt("BillLineCountAdj", 0);
  TranLineCountAdj = r.SettingInt("TranLineCountAdj", 0);
  BillCharCountAdj = r.SettingInt("BillCharCountAdj", 0);
  TranCharCountAdj = r.SettingInt("TranCharCountAdj", 0);
  AutoIndentTabs = r.SettingBool("AutoIndentTabs", false);
  BoldBeforeFaxing = r.SettingBool("BoldBeforeFaxing", false);
  RemoveExtraReturn = r.SettingBool("RemoveExtraReturn", false);
  InsertTemplate = AnsiUpperCase(r.SettingStr("InsertTemplate", ""));
  ExtSiteCode = AnsiUpperCase(r.SettingStr("ExtSiteCode", ""));
  ExtFormCode = AnsiUpperCase(r.SettingStr("ExtFormCode", ""));
  ExtScribeCode = AnsiUpperCase(r.SettingStr("ExtScribeCode", ""));
  LineSurcharge = r.SettingFloat("LineSurcharge", 0.0);
  DocumentSurcharge = r.SettingFloat("DocumentSurcharge", 0.0);
  InsertTabInCCList = r.SettingBool("InsertTabInCCList", false);
  TATLatePenalty = r.SettingFloat("TATLatePenalty", 0.0);
  RDSCustomEditCheck = r.SettingStr("RDSCustomEditCheck", "");
  ESignExpression = r.SettingStr("ESignExpression", "");
  BodyHeader = r.SettingStr("BodyHeader", "");
  BoldPreSignText = r.SettingBool("BoldPreSignText", false);
  ProtectPastedText = r.SettingBool("ProtectPastedText", false);
  ReconIgnore = r.SettingBool("ReconIgnore", false);
  EmailTypeNS = r.SettingStr("EmailTypeNS", "");
  CheckOrderNotUsed = r.SettingBool("CheckOrderNotUsed", false);
  WordTemplateFile = r.SettingStr("WordTemplateFile", "");
  NoCCDistribution = r.SettingBool("NoCCDistribution", false);
  NoCheckMPIFields = r.SettingBool("NoCheckMPIFields", false);
  NoCCDocTypeList = r.SettingStr("NoCCDocTypeList", "");
  ESignAttestation = r.SettingBool("ESignAttestation", false);
  CoverLetterForm = r.SettingStr("CoverLetterForm", "");
  Watermark1 = r.SettingStr("Watermark1", "");
  Watermark2 = r.SettingStr("Watermark2", "");
}

class Forms_Table : public TZelAdsTable, public FormsSettings {
public:
  std::string ClassName() const override { return "Forms_Table"; }
  void DefineFields() override;
  void DefineSettings() override;
  // Reads the settings of the current record's "Misc" memo into the properties.
  void LoadSettings() override;
  // Opens the file "Forms" in the folder with its indexes.
  void Open(int serverType, const std::string& folder);
};
