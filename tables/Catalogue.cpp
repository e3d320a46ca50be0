// The catalogue of every table class.
#include "tables/Catalogue.h"

#include "tables/Sys0.h"
#include "tables/Sites0.h"
#include "tables/Servers0.h"
#include "tables/Fields0.h"
#include "tables/Calcs0.h"
#include "tables/Users0.h"
#include "tables/UserGrp0.h"
#include "tables/UserLog0.h"
#include "tables/Current0.h"
#include "tables/CommLog0.h"
#include "tables/Events0.h"
#include "tables/NetMon0.h"
#include "tables/Audits0.h"
#include "tables/Alerts0.h"
#include "tables/Forms0.h"
#include "tables/Templat0.h"
#include "tables/GenDict0.h"
#include "tables/WorkFlo0.h"
#include "tables/WorkPoo0.h"
#include "tables/Device0.h"
#include "tables/VSDEFor0.h"
#include "tables/Speed0.h"
#include "tables/ReptCat0.h"
#include "tables/RepComp0.h"
#include "tables/QVFiles0.h"
#include "tables/MiscDat0.h"
#include "tables/CrossRe0.h"
#include "tables/Reports0.h"
#include "tables/RepInde0.h"
#include "tables/Backup0.h"
#include "tables/Voice0.h"
#include "tables/VoiceIm0.h"
#include "tables/JobCtrl0.h"
#include "tables/Authors0.h"
#include "tables/VRVendo0.h"
#include "tables/VRAutho0.h"
#include "tables/MPI0.h"
#include "tables/BCHMPI0.h"
#include "tables/Orders0.h"
#include "tables/Doctors0.h"
#include "tables/Address0.h"
#include "tables/Schedul0.h"
#include "tables/Distrib0.h"
#include "tables/DistLog0.h"
#include "tables/FaxQ0.h"
#include "tables/FaxDtl0.h"
#include "tables/Batch0.h"
#include "tables/BatchPr0.h"
#include "tables/BatchQu0.h"
#include "tables/Stats0.h"
#include "tables/StatsSu0.h"
#include "tables/ORStats0.h"
#include "tables/QASampl0.h"
#include "tables/QAProfi0.h"

#include <cstring>

std::span<const CatalogueEntry> TableCatalogue() {
  static const CatalogueEntry entries[] = {
      {"Sys_Table", "Sys0", SysColumns(), SysIndexes()},
      {"Sites_Table", "Sites0", SitesColumns(), SitesIndexes()},
      {"Servers_Table", "Servers0", ServersColumns(), ServersIndexes()},
      {"Fields_Table", "Fields0", FieldsColumns(), FieldsIndexes()},
      {"Calcs_Table", "Calcs0", CalcsColumns(), CalcsIndexes()},
      {"Users_Table", "Users0", UsersColumns(), UsersIndexes()},
      {"UserGrp_Table", "UserGrp0", UserGrpColumns(), UserGrpIndexes()},
      {"UserLog_Table", "UserLog0", UserLogColumns(), UserLogIndexes()},
      {"CurrentUsers_Table", "Current0", CurrentUsersColumns(), CurrentUsersIndexes()},
      {"CommLog_Table", "CommLog0", CommLogColumns(), CommLogClientIndexes()},
      {"Events_Table", "Events0", EventsColumns(), {}},
      {"NetMon_Table", "NetMon0", NetMonColumns(), {}},
      {"Audits_Table", "Audits0", AuditsColumns(), {}},
      {"Alerts_Table", "Alerts0", AlertsColumns(), {}},
      {"Forms_Table", "Forms0", FormsColumns(), FormsIndexes()},
      {"Template_Table", "Templat0", TemplateColumns(), TemplateIndexes()},
      {"GenDict_Table", "GenDict0", GenDictColumns(), GenDictIndexes()},
      {"WorkFlow_Table", "WorkFlo0", WorkFlowColumns(), WorkFlowIndexes()},
      {"WorkPool_Table", "WorkPoo0", WorkPoolColumns(), {}},
      {"Device_Table", "Device0", DeviceColumns(), DeviceIndexes()},
      {"VSDEFormats_Table", "VSDEFor0", VSDEFormatsColumns(), VSDEFormatsIndexes()},
      {"Speed_Table", "Speed0", SpeedColumns(), {}},
      {"ReptCat_Table", "ReptCat0", ReptCatColumns(), {}},
      {"RepComp_Table", "RepComp0", RepCompColumns(), {}},
      {"QVFiles_Table", "QVFiles0", QVFilesColumns(), {}},
      {"MiscData_Table", "MiscDat0", MiscDataColumns(), {}},
      {"CrossRef_Table", "CrossRe0", CrossRefColumns(), {}},
      {"Reports_Table", "Reports0", ReportsColumns(), ReportsIndexes()},
      {"RepIndex_Table", "RepInde0", RepIndexColumns(), RepIndexIndexes()},
      {"Backup_Table", "Backup0", BackupColumns(), BackupIndexes()},
      {"Voice_Table", "Voice0", VoiceColumns(), {}},
      {"VoiceImport_Table", "VoiceIm0", VoiceImportColumns(), {}},
      {"JobCtrl_Table", "JobCtrl0", JobCtrlColumns(), {}},
      {"Authors_Table", "Authors0", AuthorsColumns(), {}},
      {"VRVendor_Table", "VRVendo0", VRVendorColumns(), {}},
      {"VRAuthors_Table", "VRAutho0", VRAuthorsColumns(), {}},
      {"MPI_Table", "MPI0", MPIColumns(), MPIIndexes()},
      {"BCHMPI_Table", "BCHMPI0", BCHMPIColumns(), {}},
      {"Orders_Table", "Orders0", OrdersColumns(), OrdersIndexes()},
      {"Doctors_Table", "Doctors0", DoctorsColumns(), DoctorsIndexes()},
      {"Address_Table", "Address0", AddressColumns(), AddressIndexes()},
      {"Schedule_Table", "Schedul0", ScheduleColumns(), ScheduleIndexes()},
      {"Distribute_Table", "Distrib0", DistributeColumns(), {}},
      {"DistLog_Table", "DistLog0", DistLogColumns(), {}},
      {"FaxQ_Table", "FaxQ0", FaxQColumns(), {}},
      {"FaxDtl_Table", "FaxDtl0", FaxDtlColumns(), {}},
      {"Batch_Table", "Batch0", BatchColumns(), {}},
      {"BatchPrt_Table", "BatchPr0", BatchPrtColumns(), {}},
      {"BatchQue_Table", "BatchQu0", BatchQueColumns(), {}},
      {"Stats_Table", "Stats0", StatsColumns(), {}},
      {"StatsSum_Table", "StatsSu0", StatsSumColumns(), {}},
      {"ORStats_Table", "ORStats0", ORStatsColumns(), {}},
      {"QASamples_Table", "QASampl0", QASamplesColumns(), {}},
      {"QAProfiles_Table", "QAProfi0", QAProfilesColumns(), {}},
  };
  return entries;
}

const CatalogueEntry* FindCatalogueEntry(const char* className) {
  for (const CatalogueEntry& e : TableCatalogue())
    if (std::strcmp(e.className, className) == 0) return &e;
  return nullptr;
}
