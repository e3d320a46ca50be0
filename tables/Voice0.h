// The voice jobs table: its columns.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/TableSchema.h"

#include <span>
#include <string>

std::span<const ColumnSpec> VoiceColumns();

class Voice_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "Voice_Table"; }
  void DefineFields() override;

  std::string VoiceFilePath;  // the folder of the voice files
};
