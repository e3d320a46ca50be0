// The voice import profiles table: its columns, indexes and the settings of its "Misc" memo.
#pragma once

#include "tables/SettingsDefinitions.h"
#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> VoiceImportColumns();
std::span<const SettingSpec> VoiceImportSettingSpecs();

// Each setting once, in the order of its definition list: S(property, reader, reader's default,
// key, caption, type, length, flag 1, flag 2, offered default, help) for a setting the class reads,
// D(key, ...) for one it only defines, H(heading).
#define QORV_VOICEIMPORT_SETTINGS(S, D, H) \
  S(DictaphoneWorktypeField, Int, 1, "DictaphoneWorkTypeField", "Dictaphone Worktype Field #", "c", "1", "n", "y", "1", "FIELD number that contains the worktype. Default is 1") \
  S(DictaphoneSubjectField, Int, 2, "DictaphoneSubjectField", "Dictaphone Subject Field #", "c", "1", "n", "y", "2", "FIELD number that contains the subject. Default is 2") \
  S(SubjectFieldTestExpr, Str, "", "SubjectFieldTestExpr", "Subject field test expression", "c", "255", "n", "n", "", "Logical expression to determine if the Subject field string expression should be applied") \
  S(SubjectFieldStringExpr, Str, "", "SubjectFieldStringExpr", "Subject field string expression", "c", "255", "n", "n", "", "String expression to apply to the Subject field. If bracketed fields used, surround with double quotes.") \
  S(OverrideVoiceExt, Str, "", "OverrideVoiceExt", "Override voice file extension", "c", "15", "n", "n", "", "Override voice (audio) file extension.") \
  S(OverrideHeaderExt, Str, "", "OverrideHeaderExt", "Override header file extension", "c", "15", "n", "n", "", "Override header file extension.") \
  S(ConvertWavFrom11to8, Bool, false, "ConvertWavFrom11to8", "Convert wav from 11025 to 8000", "b", "1", "n", "n", "", "Convert the wave sample rate from 11025 to 8000") \
  S(ConvertDSStoWav, Bool, false, "ConvertDSStoWav", "Convert DSS to wav", "b", "1", "n", "n", "", "Convert the DSS to wav format.") \
  S(SpecialHandlingCode, Str, "", "SpecialHandlingCode", "Special handling code", "c", "2", "n", "n", "", "Special handling code used for variations on an existing format") \
  S(ConvertCustomToDoctor, Str, "", "ConvertCustomToDoctor", "Convert additional Author ID to Doctor", "c", "15", "n", "n", "", "Author ID fields to be converted to Doctor ID (i.e. User1;User3)")

// The settings the reader takes from the current record's memo, named by their keys.
struct VoiceImportSettings {
  QORV_VOICEIMPORT_SETTINGS(QORV_SETTING_PROPERTY, QORV_SETTING_SKIP, QORV_SETTING_SKIP)

  // Reads every setting through a reader of the memo lines.
  template <class Reader>
  void ReadSettings(Reader& r) {
    QORV_VOICEIMPORT_SETTINGS(QORV_SETTING_READ, QORV_SETTING_SKIP, QORV_SETTING_SKIP)
  }
};

class VoiceImport_Table : public TZelAdsTable, public VoiceImportSettings {
public:
  std::string ClassName() const override { return "VoiceImport_Table"; }
  void DefineFields() override;
  void DefineSettings() override;
  // Reads the settings of the current record's "Misc" memo into the properties.
  void LoadSettings() override;
};
