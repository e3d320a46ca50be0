// The data module: one object of every table class, created closed at program start in a fixed
// order, the data sources that bind them to data-aware controls, the program-wide record
// arrays, and the handler that re-creates a lost data dictionary connection.
#pragma once

#include "tables/Address0.h"
#include "tables/Alerts0.h"
#include "tables/Audits0.h"
#include "tables/Authors0.h"
#include "tables/Batch0.h"
#include "tables/BatchPr0.h"
#include "tables/BatchQu0.h"
#include "tables/BCHMPI0.h"
#include "tables/Calcs0.h"
#include "tables/CommLog0.h"
#include "tables/CrossRe0.h"
#include "tables/Current0.h"
#include "tables/Device0.h"
#include "tables/DistLog0.h"
#include "tables/Distrib0.h"
#include "tables/Doctors0.h"
#include "tables/Events0.h"
#include "tables/FaxDtl0.h"
#include "tables/FaxQ0.h"
#include "tables/Fields0.h"
#include "tables/Forms0.h"
#include "tables/GenDict0.h"
#include "tables/JobCtrl0.h"
#include "tables/MiscDat0.h"
#include "tables/MPI0.h"
#include "tables/NetMon0.h"
#include "tables/Orders0.h"
#include "tables/ORStats0.h"
#include "tables/QAProfi0.h"
#include "tables/QASampl0.h"
#include "tables/QVFiles0.h"
#include "tables/RepComp0.h"
#include "tables/RepInde0.h"
#include "tables/Reports0.h"
#include "tables/ReptCat0.h"
#include "tables/Schedul0.h"
#include "tables/Servers0.h"
#include "tables/Sites0.h"
#include "tables/Speed0.h"
#include "tables/Stats0.h"
#include "tables/StatsSu0.h"
#include "tables/Sys0.h"
#include "tables/Templat0.h"
#include "tables/UserGrp0.h"
#include "tables/UserLog0.h"
#include "tables/Users0.h"
#include "tables/Voice0.h"
#include "tables/VoiceIm0.h"
#include "tables/VRAutho0.h"
#include "tables/VRVendo0.h"
#include "tables/VSDEFor0.h"
#include "tables/WorkFlo0.h"
#include "tables/WorkPoo0.h"
#include "util/DynArray.h"

#include <array>
#include <memory>
#include <string>

// A data source: binds one table to the data-aware controls; unbound ones have no data set.
struct TDataSource {
  std::string Name;
  TZelAdsTable* DataSet = nullptr;
};

class TDM {
public:
  static constexpr int kDataSources = 59;

  TDM();   // DataModuleCreate
  ~TDM();  // DataModuleDestroy
  // The tables in their fixed order, the data sources, the record arrays.
  void DataModuleCreate();
  // Every table and record array freed in its own guarded step; a second call does nothing.
  void DataModuleDestroy();
  TDM(const TDM&) = delete;
  TDM& operator=(const TDM&) = delete;

  std::string Name = "DM";

  std::unique_ptr<Address_Table> Address;
  std::unique_ptr<Alerts_Table> Alerts;
  std::unique_ptr<Audits_Table> Audits;
  std::unique_ptr<Authors_Table> Authors;
  std::unique_ptr<Batch_Table> Batch;
  std::unique_ptr<BatchPrt_Table> BatchPrt;
  std::unique_ptr<BatchQue_Table> BatchQue;
  std::unique_ptr<BCHMPI_Table> BCHMPI;
  std::unique_ptr<Calcs_Table> Calcs;
  std::unique_ptr<QVFiles_Table> QVFiles;
  std::unique_ptr<CommLog_Table> CommLog;
  std::unique_ptr<CrossRef_Table> CrossRef;
  std::unique_ptr<Device_Table> Device;
  std::unique_ptr<DistLog_Table> DistLog;
  std::unique_ptr<Distribute_Table> Distribute;
  std::unique_ptr<Doctors_Table> Doctors;
  std::unique_ptr<Events_Table> Events;
  std::unique_ptr<FaxDtl_Table> FaxDtl;
  std::unique_ptr<FaxQ_Table> FaxQ;
  std::unique_ptr<Fields_Table> Fields;
  std::unique_ptr<Forms_Table> Forms;
  std::unique_ptr<GenDict_Table> GenDict;
  std::unique_ptr<JobCtrl_Table> JobCtrl;
  std::unique_ptr<MiscData_Table> MiscData;
  std::unique_ptr<MPI_Table> MPI;
  std::unique_ptr<NetMon_Table> NetMon;
  std::unique_ptr<Orders_Table> Orders;
  std::unique_ptr<ORStats_Table> ORStats;
  std::unique_ptr<QAProfiles_Table> QAProfiles;
  std::unique_ptr<QASamples_Table> QASamples;
  std::unique_ptr<RepComp_Table> RepComp;
  std::unique_ptr<RepIndex_Table> RepIndex;
  std::unique_ptr<Reports_Table> Reports;
  std::unique_ptr<ReptCat_Table> ReptCat;
  std::unique_ptr<Servers_Table> Servers;
  std::unique_ptr<Sites_Table> Sites;
  std::unique_ptr<Speed_Table> Speed;
  std::unique_ptr<Stats_Table> Stats;
  std::unique_ptr<StatsSum_Table> StatsSum;
  std::unique_ptr<Sys_Table> Sys;
  std::unique_ptr<Template_Table> Template;
  std::unique_ptr<UserGrp_Table> UserGrp;
  std::unique_ptr<UserLog_Table> UserLog;
  std::unique_ptr<Users_Table> Users;
  std::unique_ptr<Voice_Table> Voice;
  std::unique_ptr<VoiceImport_Table> VoiceImport;
  std::unique_ptr<VRAuthors_Table> VRAuthors;
  std::unique_ptr<VRVendor_Table> VRVendor;
  std::unique_ptr<WorkFlow_Table> WorkFlow;
  std::unique_ptr<WorkPool_Table> WorkPool;
  std::unique_ptr<VSDEFormats_Table> VSDEFormats;
  std::unique_ptr<Schedule_Table> Schedule;
  std::unique_ptr<CurrentUsers_Table> CurrentUsers;

  std::array<TDataSource, kDataSources> DataSources;
  // The data source of that name ("dsSys"); nullptr when there is none.
  TDataSource* FindDataSource(const std::string& name);
  // Every table object in creation order.
  std::vector<TZelAdsTable*> Tables() const;

  // Record arrays (string names, sorted, capacity 25, growth 5): a report record's values for
  // the communication log, and a copied voice record.
  std::unique_ptr<STDynArray> ReportValues;
  std::unique_ptr<STDynArray> VoiceValues;
};

// The one data module of the program (created by the program entry).
extern std::unique_ptr<TDM> DM;

// The lost-connection handler: with a Source code other than "1" and a connection that no
// longer answers, re-creates the connection (retrying every 2 seconds until it opens or the
// person gives up, which halts the program) and reopens the Doctors, Address and Orders tables
// that used it at their former positions.
void ReconnectAds();
