// The data module and the reconnect handler.
#include "tables/DataModule.h"

#include "core/Global.h"
#include "db/AdsConnection.h"
#include "log/Reporting.h"
#include "platform/Ini.h"
#include "platform/UserInterface.h"
#include "util/Timing.h"

#include <cstdlib>

std::unique_ptr<TDM> DM;

namespace {

std::unique_ptr<STDynArray> NewRecordArray() {
  auto a = std::make_unique<STDynArray>(VarType::Any, false);
  a->SetCapacity(25);
  a->SetAllocGrowthRate(5);
  return a;
}

} // namespace

TDM::TDM() { DataModuleCreate(); }

TDM::~TDM() { DataModuleDestroy(); }

void TDM::DataModuleCreate() {
  Address = std::make_unique<Address_Table>();
  Alerts = std::make_unique<Alerts_Table>();
  Audits = std::make_unique<Audits_Table>();
  Authors = std::make_unique<Authors_Table>();
  Batch = std::make_unique<Batch_Table>();
  BatchPrt = std::make_unique<BatchPrt_Table>();
  BatchQue = std::make_unique<BatchQue_Table>();
  BCHMPI = std::make_unique<BCHMPI_Table>();
  Calcs = std::make_unique<Calcs_Table>();
  QVFiles = std::make_unique<QVFiles_Table>();
  CommLog = std::make_unique<CommLog_Table>();
  CrossRef = std::make_unique<CrossRef_Table>();
  Device = std::make_unique<Device_Table>();
  DistLog = std::make_unique<DistLog_Table>();
  Distribute = std::make_unique<Distribute_Table>();
  Doctors = std::make_unique<Doctors_Table>();
  Events = std::make_unique<Events_Table>();
  FaxDtl = std::make_unique<FaxDtl_Table>();
  FaxQ = std::make_unique<FaxQ_Table>();
  Fields = std::make_unique<Fields_Table>();
  Forms = std::make_unique<Forms_Table>();
  GenDict = std::make_unique<GenDict_Table>();
  JobCtrl = std::make_unique<JobCtrl_Table>();
  MiscData = std::make_unique<MiscData_Table>();
  MPI = std::make_unique<MPI_Table>();
  NetMon = std::make_unique<NetMon_Table>();
  Orders = std::make_unique<Orders_Table>();
  ORStats = std::make_unique<ORStats_Table>();
  QAProfiles = std::make_unique<QAProfiles_Table>();
  QASamples = std::make_unique<QASamples_Table>();
  RepComp = std::make_unique<RepComp_Table>();
  RepIndex = std::make_unique<RepIndex_Table>();
  Reports = std::make_unique<Reports_Table>();
  ReptCat = std::make_unique<ReptCat_Table>();
  Servers = std::make_unique<Servers_Table>();
  Sites = std::make_unique<Sites_Table>();
  Speed = std::make_unique<Speed_Table>();
  Stats = std::make_unique<Stats_Table>();
  StatsSum = std::make_unique<StatsSum_Table>();
  Sys = std::make_unique<Sys_Table>();
  Template = std::make_unique<Template_Table>();
  UserGrp = std::make_unique<UserGrp_Table>();
  UserLog = std::make_unique<UserLog_Table>();
  Users = std::make_unique<Users_Table>();
  Voice = std::make_unique<Voice_Table>();
  VoiceImport = std::make_unique<VoiceImport_Table>();
  VRAuthors = std::make_unique<VRAuthors_Table>();
  VRVendor = std::make_unique<VRVendor_Table>();
  WorkFlow = std::make_unique<WorkFlow_Table>();
  WorkPool = std::make_unique<WorkPool_Table>();
  VSDEFormats = std::make_unique<VSDEFormats_Table>();
  Schedule = std::make_unique<Schedule_Table>();
  CurrentUsers = std::make_unique<CurrentUsers_Table>();

  DataSources[0] = {"dsAddress", Address.get()};
  DataSources[1] = {"dsAlerts", Alerts.get()};
  DataSources[2] = {"dsAudits", Audits.get()};
  DataSources[3] = {"dsAuthors", Authors.get()};
  DataSources[4] = {"dsBatch", Batch.get()};
  DataSources[5] = {"dsBatchPrt", BatchPrt.get()};
  DataSources[6] = {"dsBatchQue", BatchQue.get()};
  DataSources[7] = {"dsBCHMPI", BCHMPI.get()};
  DataSources[8] = {"dsCalcs", Calcs.get()};
  DataSources[9] = {"dsQvFiles", QVFiles.get()};
  DataSources[10] = {"dsCommLog", CommLog.get()};
  DataSources[11] = {"dsCrossRef", CrossRef.get()};
  DataSources[12] = {"dsDevice", Device.get()};
  DataSources[13] = {"dsDistLog", DistLog.get()};
  DataSources[14] = {"dsDistrib", Distribute.get()};
  DataSources[15] = {"dsDoctors", Doctors.get()};
  DataSources[16] = {"dsEvents", Events.get()};
  DataSources[17] = {"dsFaxDtl", FaxDtl.get()};
  DataSources[18] = {"dsFaxQ", FaxQ.get()};
  DataSources[19] = {"dsFields", Fields.get()};
  DataSources[20] = {"dsForms", Forms.get()};
  DataSources[21] = {"dsGenDict", GenDict.get()};
  DataSources[22] = {"dsJobCtrl", JobCtrl.get()};
  DataSources[23] = {"dsMiscData", MiscData.get()};
  DataSources[24] = {"dsMPI", MPI.get()};
  DataSources[25] = {"dsNetMon", NetMon.get()};
  DataSources[26] = {"dsOrders", Orders.get()};
  DataSources[27] = {"dsOrStats", ORStats.get()};
  DataSources[28] = {"dsQAProfiles", QAProfiles.get()};
  DataSources[29] = {"dsQASamples", QASamples.get()};
  DataSources[30] = {"dsRepComp", RepComp.get()};
  DataSources[31] = {"dsRepIndex", RepIndex.get()};
  DataSources[32] = {"dsReports", Reports.get()};
  DataSources[33] = {"dsReptCat", ReptCat.get()};
  DataSources[34] = {"dsServers", Servers.get()};
  DataSources[35] = {"dsSites", Sites.get()};
  DataSources[36] = {"dsSpeed", Speed.get()};
  DataSources[37] = {"dsStats", Stats.get()};
  DataSources[38] = {"dsSys", Sys.get()};
  DataSources[39] = {"dsTemplate", Template.get()};
  DataSources[40] = {"dsUserGrp", UserGrp.get()};
  DataSources[41] = {"dsUserLog", UserLog.get()};
  DataSources[42] = {"dsUsers", Users.get()};
  DataSources[43] = {"dsVoice", Voice.get()};
  DataSources[44] = {"dsVoiceImport", VoiceImport.get()};
  DataSources[45] = {"dsVRAuthors", VRAuthors.get()};
  DataSources[46] = {"dsVRVendor", VRVendor.get()};
  DataSources[47] = {"dsWorkFlow", WorkFlow.get()};
  DataSources[48] = {"dsWorkPool", WorkPool.get()};
  DataSources[49] = {"dsVSDEFormats", VSDEFormats.get()};
  DataSources[50] = {"dsSchedule", Schedule.get()};
  DataSources[51] = {"dsCurrentUsers", CurrentUsers.get()};
  DataSources[52] = {"dsDistQue", nullptr};
  DataSources[53] = {"dsSiteDup", nullptr};
  DataSources[54] = {"dsWords", nullptr};
  DataSources[55] = {"dsFtpCfg", nullptr};
  DataSources[56] = {"dsIF_Log", nullptr};
  DataSources[57] = {"dsRecvCFG", nullptr};
  DataSources[58] = {"dsMPICfg", nullptr};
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
  for (TDataSource& d : DataSources) d.DataSet = nullptr;
  FreeGuarded(Address);
  FreeGuarded(Alerts);
  FreeGuarded(Audits);
  FreeGuarded(Authors);
  FreeGuarded(Batch);
  FreeGuarded(BatchPrt);
  FreeGuarded(BatchQue);
  FreeGuarded(BCHMPI);
  FreeGuarded(Calcs);
  FreeGuarded(QVFiles);
  FreeGuarded(CommLog);
  FreeGuarded(CrossRef);
  FreeGuarded(Device);
  FreeGuarded(DistLog);
  FreeGuarded(Distribute);
  FreeGuarded(Doctors);
  FreeGuarded(Events);
  FreeGuarded(FaxDtl);
  FreeGuarded(FaxQ);
  FreeGuarded(Fields);
  FreeGuarded(Forms);
  FreeGuarded(GenDict);
  FreeGuarded(JobCtrl);
  FreeGuarded(MiscData);
  FreeGuarded(MPI);
  FreeGuarded(NetMon);
  FreeGuarded(Orders);
  FreeGuarded(ORStats);
  FreeGuarded(QAProfiles);
  FreeGuarded(QASamples);
  FreeGuarded(RepComp);
  FreeGuarded(RepIndex);
  FreeGuarded(Reports);
  FreeGuarded(ReptCat);
  FreeGuarded(Servers);
  FreeGuarded(Sites);
  FreeGuarded(Speed);
  FreeGuarded(Stats);
  FreeGuarded(StatsSum);
  FreeGuarded(Sys);
  FreeGuarded(Template);
  FreeGuarded(UserGrp);
  FreeGuarded(UserLog);
  FreeGuarded(Users);
  FreeGuarded(Voice);
  FreeGuarded(VoiceImport);
  FreeGuarded(VRAuthors);
  FreeGuarded(VRVendor);
  FreeGuarded(WorkFlow);
  FreeGuarded(WorkPool);
  FreeGuarded(VSDEFormats);
  FreeGuarded(Schedule);
  FreeGuarded(CurrentUsers);
  FreeGuarded(ReportValues);
  FreeGuarded(VoiceValues);
}

TDataSource* TDM::FindDataSource(const std::string& name) {
  for (TDataSource& d : DataSources)
    if (d.Name == name) return &d;
  return nullptr;
}

std::vector<TZelAdsTable*> TDM::Tables() const {
  return {
      Address.get(), Alerts.get(), Audits.get(), Authors.get(),
      Batch.get(), BatchPrt.get(), BatchQue.get(), BCHMPI.get(),
      Calcs.get(), QVFiles.get(), CommLog.get(), CrossRef.get(),
      Device.get(), DistLog.get(), Distribute.get(), Doctors.get(),
      Events.get(), FaxDtl.get(), FaxQ.get(), Fields.get(),
      Forms.get(), GenDict.get(), JobCtrl.get(), MiscData.get(),
      MPI.get(), NetMon.get(), Orders.get(), ORStats.get(),
      QAProfiles.get(), QASamples.get(), RepComp.get(), RepIndex.get(),
      Reports.get(), ReptCat.get(), Servers.get(), Sites.get(),
      Speed.get(), Stats.get(), StatsSum.get(), Sys.get(),
      Template.get(), UserGrp.get(), UserLog.get(), Users.get(),
      Voice.get(), VoiceImport.get(), VRAuthors.get(), VRVendor.get(),
      WorkFlow.get(), WorkPool.get(), VSDEFormats.get(), Schedule.get(),
      CurrentUsers.get()
  };
}

void ReconnectAds() {
  if (SourceIs1()) return;  // reached over the local network; never reconnected
  if (gAdsConnection && gAdsConnection->IsConnectionAlive()) return;

  std::vector<TZelAdsTable*> reattach;
  if (DM) {
    for (TZelAdsTable* t : {static_cast<TZelAdsTable*>(DM->Doctors.get()),
                            static_cast<TZelAdsTable*>(DM->Address.get()),
                            static_cast<TZelAdsTable*>(DM->Orders.get())}) {
      // A closed table has nothing to keep across the reconnect and stays closed.
      if (!t || t->ServerTypeCode != 4 || !t->Active()) continue;
      t->Deactivate();
      reattach.push_back(t);
    }
  }
  gAdsConnection.reset();
  ComLogErrorEntry("ReconnectAds", "Lost connection to Database server");
  if (SourceIs3()) TIniFile(gBin_Path + "ads.ini").WriteInteger("settings", "Retry_ADS_Connects", 1);

  int attempts = 0;
  for (;;) {
    try {
      OpenAdsConnection(false);
      break;
    } catch (const std::exception&) {
      gAdsConnection.reset();
      ++attempts;
      UI().ProcessMessages();
      if (StatusCancelled()) {
        HideStatus();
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
  for (TZelAdsTable* t : reattach) t->ReconnectTable(gAdsConnection.get());
}
