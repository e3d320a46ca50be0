// The table of program files distributed to workstations: its columns as data, and its table
// class.
#include "tables/QVFiles0.h"

namespace {

constexpr ColumnSpec kColumns[] = {
    {"FILENAME", 'C', 50},
    {"SOURCEPATH", 'C', 80},
    {"DESTPATH", 'C', 80},
    {"HOST", 'L', 1},
    {"REMOTE", 'L', 1},
    {"HOME", 'L', 1},
    {"SNVLSOLO", 'L', 1},
    {"QVORVEX", 'L', 1},
    {"VREADER", 'L', 1},
    {"REMPRINT", 'L', 1},
    {"OTHER1", 'L', 1},
    {"UPDATE", 'L', 1},
    {"OWNER", 'C', 15},
    {"PrefixExt", 'C', 1},
    {"NOTE", 'C', 80},
};

} // namespace

std::span<const ColumnSpec> QVFilesColumns() { return kColumns; }

void QVFiles_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}
