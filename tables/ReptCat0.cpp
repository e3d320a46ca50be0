// The management report catalogue table: its columns as data, and its table class.
#include "tables/ReptCat0.h"

namespace {

// Holds the column list of the report catalogue and hands it out in two ways: as a read-only span
// and as the field definitions of the table class. Both come from this one array, so they cannot
// drift apart.
constexpr ColumnSpec kColumns[] = {
    {"CODE", 'C', 20},
    {"TITLE", 'C', 60},
    {"CATEGORY", 'C', 15},
    {"DETAIL", 'L', 1},
    {"RRREPT", 'C', 25},
    {"DSOURCE", 'C', 25},
    {"TABLENAME", 'C', 20},
    {"DBF", 'L', 1},
    {"INDEXNAME", 'C', 15},
    {"VARS", 'M', 10},
    {"WHERE", 'M', 10},
    {"FILTER", 'M', 10},
    {"DATEFIELDS", 'M', 10},
    {"SORTPROMPT", 'L', 1},
    {"SORTFIELDS", 'M', 10},
    {"STATUSES", 'M', 10},
    {"NOSITE", 'L', 1},
    {"DEST", 'C', 10},
    {"PRINTER", 'C', 60},
    {"OUTFILE", 'C', 60},
    {"COPIES", 'N', 2},
    {"PROGRAM", 'C', 20},
    {"PARAMS", 'C', 150},
    {"ASKPARAMS", 'L', 1},
    {"NOLIST", 'L', 1},
    {"NEWFORMAT", 'L', 1},
    {"DONOTSHOWCODE", 'L', 1},
    {"REPORTUSAGE", 'M', 10},
};

} // namespace

std::span<const ColumnSpec> ReptCatColumns() { return kColumns; }

void ReptCat_Table::DefineFields() {
  // Starting from an empty list keeps a second call from adding to the columns of the first.
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}
