// The appointments table: its columns and indexes as data, and its table class.
#include "tables/Schedul0.h"

namespace {

// Keeps the appointment columns and indexes as data and opens the file "Schedule" from them. Open
// prepares the table, then defines the indexes, then opens the file, and that order must stay.
constexpr ColumnSpec kColumns[] = {
    {"Schedule_ID", 'A', 1},
    {"Site", 'C', 6},
    {"AcctNo", 'C', 20},
    {"MRUN", 'C', 20},
    {"LastName", 'C', 25},
    {"FirstName", 'C', 15},
    {"ApptStart", 'T', 8},
    {"ApptEnd", 'T', 8},
    {"ApptReason", 'C', 40},
    {"ApptType", 'C', 10},
    {"Duration", 'N', 6},
    {"DurationUnits", 'C', 2},
    {"Doctor", 'C', 10},
    {"DocName", 'C', 40},
    {"ApptStatus", 'C', 15},
    {"PrevApptStatus", 'C', 15},
    {"DictStatus", 'C', 2},
    {"StatusDesc", 'C', 15},
    {"Xtra1", 'C', 30},
    {"Xtra2", 'C', 30},
    {"VoiceName", 'C', 70},
    {"SchedMemo", 'M', 10},
    {"CreatedBy", 'C', 10},
    {"DateCreated", 'T', 8},
    {"ModifiedBy", 'C', 10},
    {"DateModified", 'T', 8},
};

// PRIMARY carries no IndexUnique here, unlike the reports table, so the entry does not ask for
// unique keys. An index name need not be a column name: ScheduleID is keyed on Schedule_ID.
constexpr IndexSpec kIndexes[] = {
    {"PRIMARY", "Site;Acctno;ApptStart"},
    {"Site", "Site"},
    {"ApptStatus", "ApptStatus"},
    {"Doctor", "Doctor"},
    {"Acctno", "Acctno"},
    {"MRUN", "MRUN"},
    {"ScheduleID", "Schedule_ID"},
};

} // namespace

std::span<const ColumnSpec> ScheduleColumns() { return kColumns; }
std::span<const IndexSpec> ScheduleIndexes() { return kIndexes; }

void Schedule_Table::DefineFields() {
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}

// The folder is passed on as given, without the delimiter step that the reports table takes first.
void Schedule_Table::Open(int serverType, const std::string& folder) {
  PrepareTable(serverType, true, folder, "Schedule", 512);
  DefineIndexes(*this, kIndexes, CurrentSchemaContext());
  OpenTable();
}
