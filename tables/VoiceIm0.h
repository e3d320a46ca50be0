// The voice import profiles table: its columns, indexes and the settings of its "Misc" memo.
#pragma once

#include "tables/SettingsDefinitions.h"
#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> VoiceImportColumns();
std::span<const SettingSpec> VoiceImportSettingSpecs();

// The settings the reader takes from the current record's memo, named by their keys.
struct VoiceImportSettings {
  int DictaphoneWorktypeField = 1;
  int DictaphoneSubjectField = 2;
  std::string SubjectFieldTestExpr;
  std::string SubjectFieldStringExpr;
  std::string OverrideVoiceExt;
  std::string OverrideHeaderExt;
  bool ConvertWavFrom11to8 = false;
  bool ConvertDSStoWav = false;
  std::string SpecialHandlingCode;
  std::string ConvertCustomToDoctor;

  // Reads every setting, in the fixed order, through a reader of the memo lines.
  template <class Reader>
  void ReadSettings(Reader& r);
};

template <class Reader>
void VoiceImportSettings::ReadSettings(Reader& r) {
  DictaphoneWorktypeField = r.SettingInt("DictaphoneWorktypeField", 1);
  DictaphoneSubjectField = r.SettingInt("DictaphoneSubjectField", 2);
  SubjectFieldTestExpr = r.SettingStr("SubjectFieldTestExpr", "");
  SubjectFieldStringExpr = r.SettingStr("SubjectFieldStringExpr", "");
  OverrideVoiceExt = r.SettingStr("OverrideVoiceExt", "");
  OverrideHeaderExt = r.SettingStr("OverrideHeaderExt", "");
  ConvertWavFrom11to8 = r.SettingBool("ConvertWavFrom11to8", false);
  ConvertDSStoWav = r.SettingBool("ConvertDSStoWav", false);
  SpecialHandlingCode = r.SettingStr("SpecialHandlingCode", "");
  ConvertCustomToDoctor = r.SettingStr("ConvertCustomToDoctor", "");
}

class VoiceImport_Table : public TZelAdsTable, public VoiceImportSettings {
public:
  std::string ClassName() const override { return "VoiceImport_Table"; }
  void DefineFields() override;
  void DefineSettings() override;
  // Reads the settings of the current record's "Misc" memo into the properties.
  void LoadSettings() override;
};
