// The data module and the reconnect handler.
#include "tables/DataModule.h"

#include "core/Global.h"
#include "db/AdsConnection.h"
#include "log/Reporting.h"
#include "platform/Ini.h"
#include "platform/UserInterface.h"
#include "util/Timing.h"

#include <cstdlib>

// Owns the shared table objects and restores the database connection when it is lost. The table
// list macro drives creation, binding to data sources, listing and freeing, so these stay in step.
// ReconnectAds works on the global module and connection: it detaches the open tables that depend
// on the connection, drops it, retries until a new one opens or the program is halted, and then
// attaches the tables again.
std::unique_ptr<TDM> DM;

namespace {

std::unique_ptr<STDynArray> NewRecordArray() {
  auto a = std::make_unique<STDynArray>(VarType::Any, false);
  a->SetCapacity(25);
  a->SetAllocGrowthRate(5);
  return a;
}

// The data sources that stay without a table, bound after those of the tables.
constexpr const char* kUnboundDataSources[] = {"dsDistQue", "dsSiteDup", "dsWords", "dsFtpCfg",
                                               "dsIF_Log", "dsRecvCFG", "dsMPICfg"};

} // namespace

TDM::TDM() { DataModuleCreate(); }

TDM::~TDM() { DataModuleDestroy(); }

void TDM::DataModuleCreate() {
#define QORV_DM_CREATE(Name, Module, DataSource, Indexes) Name = std::make_unique<Name##_Table>();
  QORV_DATA_MODULE_TABLES(QORV_DM_CREATE)
#undef QORV_DM_CREATE

  size_t n = 0;
  // A table without a data source name takes no slot, so the bound names stay contiguous. The at()
  // call throws if the lists name more sources than DataSources can hold.
  const auto bind = [&](const char* dataSource, TZelAdsTable* table) {
    if (dataSource) DataSources.at(n++) = {dataSource, table};
  };
#define QORV_DM_BIND(Name, Module, DataSource, Indexes) bind(DataSource, Name.get());
  QORV_DATA_MODULE_TABLES(QORV_DM_BIND)
#undef QORV_DM_BIND
  for (const char* unbound : kUnboundDataSources) bind(unbound, nullptr);
  ReportValues = NewRecordArray();
  VoiceValues = NewRecordArray();
}

namespace {

template <class T>
void FreeGuarded(std::unique_ptr<T>& object) {
  try {
    object.reset();
  } catch (...) {
    // a failure while freeing one object must not stop the others
  }
}

} // namespace

void TDM::DataModuleDestroy() {
  // Done before any table is freed, so that no data source is left pointing at a destroyed table.
  for (TDataSource& d : DataSources) d.DataSet = nullptr;
#define QORV_DM_FREE(Name, Module, DataSource, Indexes) FreeGuarded(Name);
  QORV_DATA_MODULE_TABLES(QORV_DM_FREE)
#undef QORV_DM_FREE
  FreeGuarded(ReportValues);
  FreeGuarded(VoiceValues);
}

// A result that is not null can still have a null DataSet: "dsWords", for example, is bound
// without a table. The name must match exactly.
TDataSource* TDM::FindDataSource(const std::string& name) {
  for (TDataSource& d : DataSources)
    if (d.Name == name) return &d;
  return nullptr;
}

// The pointers are borrowed from the module, in list order; they are null once DataModuleDestroy
// has run.
std::vector<TZelAdsTable*> TDM::Tables() const {
#define QORV_DM_TABLE(Name, Module, DataSource, Indexes) Name.get(),
  return {QORV_DATA_MODULE_TABLES(QORV_DM_TABLE)};
#undef QORV_DM_TABLE
}

void ReconnectAds() {
  if (SourceIs1()) return;  // reached over the local network; never reconnected
  // A missing connection counts as lost, so the code below also runs when gAdsConnection is empty.
  if (gAdsConnection && gAdsConnection->IsConnectionAlive()) return;

  std::vector<TZelAdsTable*> reattach;
  if (DM) {
    // The casts give the three different table classes one common pointer type, which the braced
    // list needs.
    for (TZelAdsTable* t : {static_cast<TZelAdsTable*>(DM->Doctors.get()),
                            static_cast<TZelAdsTable*>(DM->Address.get()),
                            static_cast<TZelAdsTable*>(DM->Orders.get())}) {
      // A closed table has nothing to keep across the reconnect and stays closed.
      if (!t || t->ServerTypeCode != 4 || !t->Active()) continue;
      // Must happen while the old connection still exists, as it is destroyed right after this
      // loop.
      t->Deactivate();
      reattach.push_back(t);
    }
  }
  gAdsConnection.reset();
  ComLogErrorEntry("ReconnectAds", "Lost connection to Database server");
  if (SourceIs3()) TIniFile(gBin_Path + "ads.ini").WriteInteger("settings", "Retry_ADS_Connects", 1);

  // Counts failures only: success at the first try logs Tries=0, and success after two failures
  // logs Tries=2.
  int attempts = 0;
  for (;;) {
    try {
      OpenAdsConnection(false);
      break;
    } catch (const std::exception& failure) {
      // Drops whatever the failed attempt left behind, so the next one starts without a
      // connection.
      gAdsConnection.reset();
      ++attempts;
      // Lets waiting input be handled, so that a press of Cancel can be seen by the
      // StatusCancelled test below.
      UI().ProcessMessages();
      // With a limit of 3, the third failure ends an unattended run; an attended one goes on until
      // the user cancels.
      if (!UI().Attended() && attempts >= ConnectionHooks().UnattendedReconnectAttempts) {
        // Nobody can answer the question of the Cancel button: give up instead of waiting forever.
        const std::string message = "Lost connection to Database server: not reconnected after " +
                                    std::to_string(attempts) + " attempts (" + failure.what() +
                                    "). Program halted.";
        ComLogErrorEntry("ReconnectAds", message);
        // A failure to write the log or show the message must not keep the program from halting.
        try {
          WriteErrorLog(gProgramName, "", message, 2);
          ErrMsg(message, 1);
        } catch (...) {
        }
        if (ConnectionHooks().HaltProgram) ConnectionHooks().HaltProgram();
        else std::exit(1);
        // Reached only if the HaltProgram hook returns; the connection is then still empty and the
        // tables stay detached.
        return;
      }
      if (StatusCancelled()) {
        HideStatus();
        // Answering yes falls through to the status text and the pause, and the count of attempts
        // carries on.
        if (!ConfirmMsg("Continue trying to Reconnect? (if NO, program will be halted)")) {
          ComLogErrorEntry("ReconnectAds", "Reconnect aborted by user. Program halted.");
          if (ConnectionHooks().HaltProgram) ConnectionHooks().HaltProgram();
          else std::exit(1);
          return;
        }
      }
      UpdateStatus("Lost connection to Database server. Attempting to re-connect...\r\rAttempt #" +
                   std::to_string(attempts));
      if (ConnectionHooks().ReconnectPause) ConnectionHooks().ReconnectPause();
      else Pause(36);
    }
  }
  HideStatus();
  ComLogErrorEntry("ReconnectAds",
                   "Reconnected to Advantage after lost connection. Tries=" + std::to_string(attempts));
  // The new connection is a different object, so each detached table must be given its pointer.
  for (TZelAdsTable* t : reattach) t->ReconnectTable(gAdsConnection.get());
}
