// The scheduled jobs table of the server programs: its columns as data, and its table class.
#include "tables/JobCtrl0.h"

namespace {

// Keeps the layout of the scheduled jobs table as one constant list that serves two users:
// JobCtrlColumns hands it out as data, and DefineFields turns it into the field definitions of a
// table object. Schedule, program start, run state and error columns sit together in one record
// for a job. A column added here reaches both users without further change.
constexpr ColumnSpec kColumns[] = {
    {"CODE", 'C', 25},
    {"DESC", 'C', 30},
    {"INACTIVE", 'L', 1},
    {"MODE", 'C', 10},
    {"SCHDOM", 'N', 3},
    {"SCHDOW", 'C', 7},
    {"SCHMINS", 'N', 4},
    {"SCHTIME1", 'C', 5},
    {"SCHTIME2", 'C', 5},
    {"SCHTIME3", 'C', 5},
    {"SCHTIME4", 'C', 5},
    {"PROGPATH", 'C', 50},
    {"PROGRAM", 'C', 20},
    {"PARAMS", 'C', 120},
    {"INIPARAMS", 'M', 10},
    {"MAPPING", 'M', 10},
    {"WINSTATE", 'C', 10},
    {"STARTPW", 'C', 10},
    {"STOPPW", 'C', 10},
    {"APPTITLE", 'C', 25},
    {"LOGPATH", 'C', 50},
    {"RUNSECS", 'N', 5},
    {"SOURCEPATH", 'C', 50},
    {"SOURCEMASK", 'C', 12},
    {"LOADED", 'L', 1},
    {"RESPONDING", 'L', 1},
    {"STOPFLAG", 'L', 1},
    {"SRCFILES", 'N', 8},
    {"STATUS", 'C', 10},
    {"PROGRESS", 'C', 60},
    {"STARTDATE", 'D', 8},
    {"STARTTIME", 'C', 8},
    {"STOPDATE", 'D', 8},
    {"STOPTIME", 'C', 8},
    {"ACTIVEDATE", 'D', 8},
    {"ACTIVETIME", 'C', 8},
    {"TRANDATE", 'D', 8},
    {"TRANTIME", 'C', 8},
    {"TRANDESC", 'C', 60},
    {"TRANTOTAL", 'N', 8},
    {"ERRORDATE", 'D', 8},
    {"ERRORTIME", 'C', 8},
    {"ERRORDESC", 'C', 80},
    {"ERRORTOTAL", 'N', 6},
    {"TOP", 'N', 5},
    {"LEFT", 'N', 5},
    {"RESTART", 'L', 1},
    {"NOTSERVER", 'L', 1},
    {"SERVERNAME", 'C', 20},
    {"PID", 'C', 8},
    {"WINSERVICE", 'L', 1},
};

} // namespace

// The span points into a constant array with static storage, so it stays valid for the whole run
// and needs no copy.
std::span<const ColumnSpec> JobCtrlColumns() { return kColumns; }

void JobCtrl_Table::DefineFields() {
  // Empties the list first, so that a repeated call does not add the columns a second time.
  FieldDefinitions.clear();
  DefineColumns(*this, kColumns, CurrentSchemaContext());
}
