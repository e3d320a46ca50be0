// qvuseradd BIN_FOLDER: adds (or replaces) users of the installation whose program folder is
// BIN_FOLDER, in the manager's user group, and adds the sites they belong to. Each line of
// standard input is one user, its fields separated by tabs: login ID, site, password, and
// optionally name and scribe code (default: the login ID). Passwords never stand on the command
// line. The sandbox uses it for the user the demo signs in as, the tests for the users of their
// installations.
#include "core/Global.h"
#include "app/Initialization.h"
#include "platform/CommandLine.h"
#include "sites/TableSets.h"
#include "tables/Sites0.h"
#include "util/FileUtils.h"
#include "users/User.h"
#include "util/StrUtils.h"

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

// The user's site and its folder, so that the launcher can open the site's files.
void AddSite(const std::string& site) {
  ForceFolderEx(GetSitePath(site));
  Sites_Table sites;
  sites.Open(0, gShared_Path);
  if (sites.FindPriKey({engine::Value::OfText(site)})) return;
  sites.AppendRec();
  sites.InitLogicalFields();
  sites.sStr("site", site);
  sites.sStr("sitename", site);
  sites.Post();
}

void AddUser(TUser& user, const std::vector<std::string>& f) {
  const std::string loginID = AnsiUpperCase(f.at(0));
  const std::string site = AnsiUpperCase(f.at(1));
  const std::string& password = f.at(2);
  const std::string name = f.size() > 3 && !f[3].empty() ? f[3] : loginID;
  const std::string scribe = f.size() > 4 && !f[4].empty() ? AnsiUpperCase(f[4]) : loginID;
  // The record keeps 15 characters of the scrambled password.
  if (password.empty() || password.size() > 15) throw std::runtime_error("a password has 1 to 15 characters");
  Users_Table& users = user.UsersTable();
  if (users.FindPriKey({engine::Value::OfText(scribe)})) users.DeleteRec();
  users.AppendRec();
  users.InitLogicalFields();
  users.sStr("scribe", scribe);
  users.sStr("loginid", loginID);
  users.sStr("site", site);
  users.sStr("password", ScrambleText(password));
  users.sStr("name", name);
  users.sStr("usergrp", "MANAGER");
  users.sStr("usertype", "EMPLOYEE");
  users.PostRec();
  user.ValidateLoginID("", site, loginID);  // the launcher finds it
  if (!site.empty()) AddSite(site);
  std::cout << "user " << loginID << " of site \"" << site << "\" added as " << scribe << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: qvuseradd BIN_FOLDER < users (LOGINID<tab>SITE<tab>PASSWORD[<tab>NAME[<tab>SCRIBE]])\n";
    return 2;
  }
  const char* const programArguments[] = {"qvorvex"};
  SetProgramArguments(1, programArguments);
  int status = 0;
  try {
    Initialization(std::string(argv[1]) + "/qvorvex");
    // The tables as the launcher keeps them on the workstation (encrypted where it encrypts).
    gLocalClient = true;
    TUser user;
    std::string line;
    while (std::getline(std::cin, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      const std::vector<std::string> fields = Fields(line);
      if (fields.size() < 3) throw std::runtime_error("a line needs login ID, site and password");
      AddUser(user, fields);
    }
  } catch (const std::exception& error) {
    std::cerr << "qvuseradd: " << error.what() << "\n";
    status = 1;
  }
  Finalization();
  return status;
}
