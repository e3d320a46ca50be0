// The reports table (also the table of deleted reports): its columns and indexes.
#pragma once

#include "db/ZelAdsTable.h"
#include "tables/Backup0.h"
#include "tables/RepInde0.h"
#include "tables/TableSchema.h"
#include "tables/Voice0.h"

#include <memory>
#include <span>
#include <string>

std::span<const ColumnSpec> ReportsColumns();
// Indexes of the file "REPORTS" and of the file "DELETED".
std::span<const IndexSpec> ReportsIndexes();
std::span<const IndexSpec> DeletedReportsIndexes();

class Reports_Table : public TZelAdsTable {
public:
  std::string ClassName() const override { return "Reports_Table"; }
  void DefineFields() override;
  // The standard close; the owned report index and voice tables are closed with it.
  void CloseTable() override;

  // Opens "REPORTS" (index page size 2048), keeping its own report index open; an open on the
  // same folder is kept. A local client's private copy is encrypted.
  void Open(int serverType, const std::string& folder);
  // Opens the deleted reports "DELETED" (index page size 512).
  void OpenDeleted(int serverType, const std::string& folder);

  std::string ReportKey();
  std::string Status();
  std::string VoiceJob();
  // A report is deleted when its status is "RD".
  bool ReportDeleted();

  bool UpdateModified = false;
  bool DeletedTableOpen = false;
  bool NoUpdateRepIndex = false;
  bool NoUpdateVoice = false;
  bool NoZTUpdateRecord = false;
  bool ParentAddendums = false;
  // Owned tables: the report index (created on first use), the voice jobs and, with Source code
  // "1", the report backups.
  std::unique_ptr<RepIndex_Table> InternalRepIndex;
  std::unique_ptr<Voice_Table> InternalVoice;
  std::unique_ptr<Backup_Table> InternalBackup;
};
