// A temporary installation with the user tables, for the user tests and the window tests.
#pragma once

#include "core/Errors.h"
#include "core/Global.h"
#include "platform/InstallationSettings.h"
#include "platform/UserInterface.h"
#include "tables/TableSupport.h"
#include "tests/support/TempDir.h"
#include "users/User.h"
#include "util/DateUtils.h"
#include "util/StrUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace usertest {

inline constexpr const char* kSeed = "seedpw";

// Field values of a record, by field name.
using Fields = std::map<std::string, std::string>;

class UserTables : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    gRoot_Path = root.Path();
    gHostRoot_Path = root.Path() + "host/";
    gBin_Path = root.Path() + "bin/";
    gShared_Path = root.Path() + "system/shared/";
    gUsers_Path = root.Path() + "system/users/";
    gSites_Path = root.Path() + "system/sites/";
    gTemp_Path = root.Path() + "tmp/";
    for (const auto& f : {gBin_Path, gShared_Path, gUsers_Path, gSites_Path, gTemp_Path})
      std::filesystem::create_directories(f);
    gSource = "1";  // the user log stays in the shared folder; no host involved
    gServerType = 0;
    gProgramName = "QVORVEX";
    InstallationSettings s;
    s.scrambleKey = "0123456789abcdef";
    s.managerSeedPassword = kSeed;
    s.tableEncryptionPassword = "TablePass123";
    SetInstallation(s);
    previousUi_ = InstallUserInterface(std::make_unique<HeadlessUserInterface>());
    ui = static_cast<HeadlessUserInterface*>(&UI());
  }
  void TearDown() override {
    gUser.reset();
    UserHooks() = {};
    TableHooks() = {};
    InstallUserInterface(std::move(previousUi_));
    SetInstallation(InstallationSettings{});
    ResetGlobals();
  }

  TUser& User() {
    if (!gUser) gUser = std::make_unique<TUser>();
    return *gUser;
  }

  // Appends a user (scribe = login ID unless given) with the password as typed.
  void AddUser(const std::string& loginID, const std::string& password, Fields fields = {}) {
    Users_Table& users = User().UsersTable();
    users.AppendRec();
    users.InitLogicalFields();
    users.sStr("scribe", loginID);
    users.sStr("loginid", loginID);
    users.sStr("password", ScrambleText(password));
    users.sStr("usergrp", "STAFF");
    for (const auto& [name, value] : fields) users.sStr(name, value);
    users.PostRec();
  }

  void AddGroup(const std::string& name, Fields fields = {}) {
    UserGrp_Table& groups = User().UserGrpTable();
    groups.AppendRec();
    groups.InitLogicalFields();
    groups.sStr("name", name);
    for (const auto& [field, value] : fields) groups.sStr(field, value);
    groups.PostRec();
  }

  // The user record as stored now, read through a table object of its own.
  std::string Stored(const std::string& scribe, const std::string& field) {
    Users_Table users;
    users.Open(0, gShared_Path);
    if (!users.FindPriKey({engine::Value::OfText(scribe)})) return "<missing>";
    return users.vStr(field);
  }

  TempDir root;
  HeadlessUserInterface* ui = nullptr;

private:
  std::unique_ptr<UserInterface> previousUi_;
};

}  // namespace usertest
