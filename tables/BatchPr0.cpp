// The print settings table of the batches: its columns as data, and its table class.
#include "tables/BatchPr0.h"

namespace {

// Supplies the print setting columns to the free function and to DefineFields from one array. Two
// groups of margin columns have similar names and must not be mixed up: TopMargin and LeftMargin
// are whole numbers of width 3, while TopMarg, BotMarg, LeftMarg and RightMarg are declared with 7
// and 2, which leaves room for decimals.
constexpr ColumnSpec kColumns[] = {
    {"DOMAIN", 'C', 5},
    {"BATCHSITE", 'C', 6},
    {"ID", 'C', 30},
    {"DESC", 'C', 50},
    {"PROMPT", 'C', 100},
    {"FILTER", 'C', 150},
    {"DEVICE", 'C', 20},
    {"COPYTO", 'C', 20},
    {"COPIES", 'N', 4},
    {"SORT1", 'C', 20},
    {"SORT2", 'C', 20},
    {"SORT3", 'C', 20},
    {"SORT4", 'C', 20},
    {"SELECT", 'L', 1},
    {"LASTDATE", 'D', 8},
    {"LASTTIME", 'C', 8},
    {"LASTCOUNT", 'N', 6},
    {"PrtLabels", 'L', 1},
    {"TopMargin", 'N', 3},
    {"Labels", 'N', 3},
    {"Length", 'N', 3},
    {"Adj", 'N', 3},
    {"Font", 'C', 12},
    {"LineWidth", 'N', 4},
    {"LeftMargin", 'N', 3},
    {"IncHeader", 'L', 1},
    {"Protocol", 'C', 12},
    {"NoFormFeed", 'L', 1},
    {"GapLines", 'N', 2},
    {"PromptFld", 'C', 10},
    {"EnvPrint", 'L', 1},
    {"EnvDevice", 'C', 20},
    {"NoEnvNoAdd", 'L', 1},
    {"CCPrint", 'L', 1},
    {"CCDevice", 'C', 20},
    {"PrintNotes", 'L', 1},
    {"SingleJob", 'L', 1},
    {"Key", 'C', 50},
    {"NoSiteDup", 'L', 1},
    {"TopMarg", 'N', 7, 2},
    {"BotMarg", 'N', 7, 2},
    {"LeftMarg", 'N', 7, 2},
    {"RightMarg", 'N', 7, 2},
    {"Download", 'L', 1},
    {"NoWebPort", 'L', 1},
};

} // namespace

// The name follows the class BatchPrt_Table, not the file; code that builds the function name from
// the class name relies on this.
std::span<const ColumnSpec> BatchPrtColumns() { return kColumns; }

void BatchPrt_Table::DefineFields() {
  // Starts the list afresh, so calling this twice does not build on the first result.
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}
