// The report backup files table: its columns and indexes as data, and its table class.
#include "tables/Backup0.h"

namespace {

constexpr ColumnSpec kColumns[] = {
    {"REPORTKEY", 'C', 30},
    {"SITE", 'C', 6},
    {"PATH", 'C', 60},
    {"FILEDATE", 'C', 8},
    {"FILETIME", 'C', 8},
};

constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "REPORTKEY", IndexUnique},
    {"Path", "Path"},
};

} // namespace

std::span<const ColumnSpec> BackupColumns() { return kColumns; }
std::span<const IndexSpec> BackupIndexes() { return kIndexes; }

void Backup_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

void Backup_Table::Open(int serverType, const std::string& folder) {
  PrepareTable(serverType, true, folder, "Backup", 512);
  DefineIndexes(*this, kIndexes, CurrentSchemaContext());
  OpenTable();
}
