// The one list of the table classes: each class with its module, its data source in the data
// module and the indexes of its open operation. The data module's creation order, data sources and
// destruction, and the catalogue, are all read from it.
#pragma once

#include "tables/Address0.h"
#include "tables/Alerts0.h"
#include "tables/Audits0.h"
#include "tables/Authors0.h"
#include "tables/Backup0.h"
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

#include <span>

// No indexes: the open operation defines none.
inline std::span<const IndexSpec> NoIndexes() { return {}; }

// The 53 classes the data module owns, in its creation order: X(Name, Module, DataSource, Indexes)
// for the class Name_Table of the module Module, whose columns are NameColumns(). A data source of
// nullptr: the table has none.
#define QORV_DATA_MODULE_TABLES(X) \
  X(Address, Address0, "dsAddress", AddressIndexes()) \
  X(Alerts, Alerts0, "dsAlerts", NoIndexes()) \
  X(Audits, Audits0, "dsAudits", NoIndexes()) \
  X(Authors, Authors0, "dsAuthors", NoIndexes()) \
  X(Batch, Batch0, "dsBatch", NoIndexes()) \
  X(BatchPrt, BatchPr0, "dsBatchPrt", NoIndexes()) \
  X(BatchQue, BatchQu0, "dsBatchQue", NoIndexes()) \
  X(BCHMPI, BCHMPI0, "dsBCHMPI", NoIndexes()) \
  X(Calcs, Calcs0, "dsCalcs", CalcsIndexes()) \
  X(QVFiles, QVFiles0, "dsQvFiles", NoIndexes()) \
  X(CommLog, CommLog0, "dsCommLog", CommLogClientIndexes()) \
  X(CrossRef, CrossRe0, "dsCrossRef", NoIndexes()) \
  X(Device, Device0, "dsDevice", DeviceIndexes()) \
  X(DistLog, DistLog0, "dsDistLog", NoIndexes()) \
  X(Distribute, Distrib0, "dsDistrib", NoIndexes()) \
  X(Doctors, Doctors0, "dsDoctors", DoctorsIndexes()) \
  X(Events, Events0, "dsEvents", NoIndexes()) \
  X(FaxDtl, FaxDtl0, "dsFaxDtl", NoIndexes()) \
  X(FaxQ, FaxQ0, "dsFaxQ", NoIndexes()) \
  X(Fields, Fields0, "dsFields", FieldsIndexes()) \
  X(Forms, Forms0, "dsForms", FormsIndexes()) \
  X(GenDict, GenDict0, "dsGenDict", GenDictIndexes()) \
  X(JobCtrl, JobCtrl0, "dsJobCtrl", NoIndexes()) \
  X(MiscData, MiscDat0, "dsMiscData", NoIndexes()) \
  X(MPI, MPI0, "dsMPI", MPIIndexes()) \
  X(NetMon, NetMon0, "dsNetMon", NoIndexes()) \
  X(Orders, Orders0, "dsOrders", OrdersIndexes()) \
  X(ORStats, ORStats0, "dsOrStats", NoIndexes()) \
  X(QAProfiles, QAProfi0, "dsQAProfiles", NoIndexes()) \
  X(QASamples, QASampl0, "dsQASamples", NoIndexes()) \
  X(RepComp, RepComp0, "dsRepComp", NoIndexes()) \
  X(RepIndex, RepInde0, "dsRepIndex", RepIndexIndexes()) \
  X(Reports, Reports0, "dsReports", ReportsIndexes()) \
  X(ReptCat, ReptCat0, "dsReptCat", NoIndexes()) \
  X(Servers, Servers0, "dsServers", ServersIndexes()) \
  X(Sites, Sites0, "dsSites", SitesIndexes()) \
  X(Speed, Speed0, "dsSpeed", NoIndexes()) \
  X(Stats, Stats0, "dsStats", NoIndexes()) \
  X(StatsSum, StatsSu0, nullptr, NoIndexes()) \
  X(Sys, Sys0, "dsSys", SysIndexes()) \
  X(Template, Templat0, "dsTemplate", TemplateIndexes()) \
  X(UserGrp, UserGrp0, "dsUserGrp", UserGrpIndexes()) \
  X(UserLog, UserLog0, "dsUserLog", UserLogIndexes()) \
  X(Users, Users0, "dsUsers", UsersIndexes()) \
  X(Voice, Voice0, "dsVoice", NoIndexes()) \
  X(VoiceImport, VoiceIm0, "dsVoiceImport", NoIndexes()) \
  X(VRAuthors, VRAutho0, "dsVRAuthors", NoIndexes()) \
  X(VRVendor, VRVendo0, "dsVRVendor", NoIndexes()) \
  X(WorkFlow, WorkFlo0, "dsWorkFlow", WorkFlowIndexes()) \
  X(WorkPool, WorkPoo0, "dsWorkPool", NoIndexes()) \
  X(VSDEFormats, VSDEFor0, "dsVSDEFormats", VSDEFormatsIndexes()) \
  X(Schedule, Schedul0, "dsSchedule", ScheduleIndexes()) \
  X(CurrentUsers, Current0, "dsCurrentUsers", CurrentUsersIndexes())

// Every table class: the data module's, then those it does not own.
#define QORV_TABLE_CLASSES(X) \
  QORV_DATA_MODULE_TABLES(X) \
  X(Backup, Backup0, nullptr, BackupIndexes())
