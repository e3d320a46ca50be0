// The data module: one object of every table class, created closed at program start in a fixed
// order, the data sources that bind them to data-aware controls, the program-wide record
// arrays, and the handler that re-creates a lost data dictionary connection.
#pragma once

#include "tables/TableClasses.h"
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

  // One reference per class (DM->Sys, DM->Users, ...).
#define QORV_DM_MEMBER(Name, Module, DataSource, Indexes) std::unique_ptr<Name##_Table> Name;
  QORV_DATA_MODULE_TABLES(QORV_DM_MEMBER)
#undef QORV_DM_MEMBER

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
