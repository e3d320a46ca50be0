// qvseedhost STATE --settings FILE [options]: writes a development host's state folder from the
// real table classes: the system archive of the twelve system tables' export files, optionally
// an update archive, a site's archives (doctors, address, orders, graphics), the configuration
// files, the user's settings archive, the users and the system field values. The passwords are
// scrambled with the installation's key, so the installation named by FILE can sign in.
//
// Options: --site CODE (the site whose archives and configuration are written; default DEMO),
// --user LOGIN:PASSWORD[:SCRIBE[:SITE[:NAME]]] (repeatable; default demo:demo:DEMO:DEMO), --sites
// CODE,CODE (more Sites records), --central LOGIN (repeatable: a user who works on the site's
// doctors and addresses over the shared connection instead of on copies fetched from the host),
// --name TEXT (the archives' stamp), --update (an update archive too), --records N (records of
// the system archive in all), --site-kb N (size of the site archives).
#include "core/Global.h"
#include "platform/Ini.h"
#include "platform/InstallationSettings.h"
#include "tables/Address0.h"
#include "tables/Calcs0.h"
#include "tables/Device0.h"
#include "tables/Doctors0.h"
#include "tables/Fields0.h"
#include "tables/Forms0.h"
#include "tables/GenDict0.h"
#include "tables/Orders0.h"
#include "tables/Sites0.h"
#include "tables/Sys0.h"
#include "tables/Templat0.h"
#include "tables/UserGrp0.h"
#include "tables/Users0.h"
#include "tables/VSDEFor0.h"
#include "tables/WorkFlo0.h"
#include "util/StrUtils.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool PlainName(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\:*?\"<>| ") == std::string::npos && name != "." &&
         name.find("..") == std::string::npos;
}

struct User {
  std::string login, password, scribe, site, name;
};

struct Options {
  std::string state, settings;
  std::string site = "DEMO";
  std::vector<User> users;
  std::vector<std::string> sites;
  std::vector<std::string> central;  // upper-cased login IDs
  std::string name = "0001";
  bool update = false;
  long records = 60;
  long siteKB = 64;
};

// What was written, for the summary line.
struct Tally {
  long records = 0;
  long long bytes = 0;
};

void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// A zip archive of the given files, each stored under its file name (or the given entry name).
long long Zip(const fs::path& archive, const std::vector<std::pair<fs::path, std::string>>& entries) {
  fs::create_directories(archive.parent_path());
  fs::remove(archive);
  int error = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
  if (!zip) throw std::runtime_error("cannot create " + archive.string());
  for (const auto& [file, entry] : entries) {
    zip_source_t* source = zip_source_file(zip, file.c_str(), 0, -1);
    const zip_int64_t index = source ? zip_file_add(zip, entry.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      if (source) zip_source_free(source);
      zip_discard(zip);
      throw std::runtime_error("cannot add " + file.string() + " to " + archive.string());
    }
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
  }
  if (zip_close(zip) != 0) {
    zip_discard(zip);
    throw std::runtime_error("cannot write " + archive.string());
  }
  return static_cast<long long>(fs::file_size(archive));
}

// Readable filler text for a column: its name and the record number, cut to its length.
std::string Filler(const std::string& column, long number, int length) {
  std::string text = AnsiUpperCase(column) + " " + std::to_string(number);
  return text.substr(0, static_cast<size_t>(std::max(length, 0)));
}

// The columns of the primary key, in order.
std::vector<std::string> PrimaryKey(TZelAdsTable& table) {
  for (const auto& index : table.IndexDefinitions)
    if (AnsiSameText(index.Name, table.PrimaryIndexName)) {
      std::vector<std::string> columns;
      std::string column;
      for (char c : index.Expression + ";") {
        if (c == ';' || c == '+') {
          if (!column.empty()) columns.push_back(Trim(column));
          column.clear();
        } else {
          column += c;
        }
      }
      return columns;
    }
  return {};
}

// Appends count records of filler: every column holds a readable value, the primary key is
// unique (the widest text column of the key carries the number), the site columns name the
// site and the domain is empty. `set` fills the values that matter for one record.
template <class Set>
void AppendFiller(TZelAdsTable& table, long first, long count, const std::string& site, Set set) {
  const std::vector<std::string> key = PrimaryKey(table);
  const auto& fields = table.Engine().Fields();
  std::string counter;
  int counterLength = 0;
  for (const std::string& column : key)
    for (const auto& field : fields)
      if (AnsiSameText(field.name, column) && field.type == engine::FieldType::Char &&
          field.length > counterLength && !AnsiSameText(column, "DOMAIN") && !AnsiSameText(column, "SITE")) {
        counter = field.name;
        counterLength = field.length;
      }
  // Posts share transactions, as an import's do.
  engine::BulkBatch batch(table.Engine());
  for (long n = first; n < first + count; ++n) {
    table.AppendRec();
    table.InitLogicalFields();
    for (const auto& field : fields) {
      const std::string& column = field.name;
      if (AnsiSameText(column, "DOMAIN")) continue;
      if (AnsiSameText(column, "SITE")) {
        table.sStr(column, site);
        continue;
      }
      switch (field.type) {
      case engine::FieldType::Char:
        table.sStr(column, AnsiSameText(column, counter) ? std::to_string(n) : Filler(column, n, field.length));
        break;
      case engine::FieldType::Numeric:
      case engine::FieldType::Double:
        table.sInt(column, static_cast<int>(n % 1000));
        break;
      case engine::FieldType::Integer:
        table.sInt(column, static_cast<int>(n));
        break;
      case engine::FieldType::Date:
        table.sStr(column, "12/01/2026");
        break;
      case engine::FieldType::Memo:
        table.sStr(column, "Line one of " + column + " " + std::to_string(n) + "\r\nLine two");
        break;
      default:
        break;  // logical fields stay false; auto-increment and binary columns fill themselves
      }
    }
    set(n);
    table.PostRec();
  }
  batch.Finish();
}

// One record holding only what `set` writes (and false logical fields).
template <class Set>
void AppendRecord(TZelAdsTable& table, Set set) {
  table.AppendRec();
  table.InitLogicalFields();
  set();
  table.PostRec();
}

// The twelve tables of the system archive, in the order of the set, with their export names.
struct SystemTables {
  Sys_Table sys;
  Sites_Table sites;
  Fields_Table fields;
  Forms_Table forms;
  Calcs_Table calcs;
  UserGrp_Table userGrp;
  Users_Table users;
  WorkFlow_Table workFlow;
  Device_Table device;
  GenDict_Table genDict;
  Template_Table templates;
  VSDEFormats_Table vsdeFormats;

  void Open(const std::string& folder) {
    sys.Open(0, folder);
    sites.Open(0, folder);
    fields.Open(0, folder);
    forms.Open(0, folder);
    calcs.Open(0, folder);
    userGrp.Open(0, folder);
    users.Open(0, folder);
    workFlow.Open(0, folder);
    device.Open(0, folder);
    genDict.Open(0, folder);
    templates.Open(0, folder);
    vsdeFormats.Open(0, folder);
  }
  std::vector<std::pair<const char*, TZelAdsTable*>> Set() {
    return {{"SYS", &sys},         {"SITES", &sites},         {"FIELDS", &fields},
            {"FORMS", &forms},     {"CALCS", &calcs},         {"USERGRP", &userGrp},
            {"USERS", &users},     {"WORKFLOW", &workFlow},   {"DEVICE", &device},
            {"GENDICT", &genDict}, {"TEMPLATE", &templates},  {"VSDEFORMATS", &vsdeFormats}};
  }
};

// Exports every table of the set into folder/NAME.extension; the files written.
std::vector<std::pair<fs::path, std::string>> Export(SystemTables& tables, const fs::path& folder,
                                                     const std::string& extension, Tally& tally) {
  std::vector<std::pair<fs::path, std::string>> files;
  for (auto& [name, table] : tables.Set()) {
    const std::string entry = std::string(name) + extension;
    const fs::path file = folder / entry;
    fs::remove(file);
    table->SetExportFileName(file.string());
    table->Engine().First();
    if (!table->Engine().HasRecord()) continue;
    table->ExportRec(true, "", false);
    tally.records += table->Engine().RecordCount();
    files.push_back({file, entry});
  }
  return files;
}

Tally WriteSystemArchive(const Options& o, const fs::path& work, const std::string& fullName,
                         const std::string& updateName) {
  const fs::path folder = work / "system";
  fs::create_directories(folder);
  SystemTables t;
  t.Open(folder.string() + "/");
  const std::string& site = o.site;

  // The records a session needs: the system record, the site, the user and its group.
  AppendRecord(t.sys, [&] {
    t.sys.sStr("SysZipName", fullName);
    t.sys.sStr("USysZipName", updateName);
  });
  AppendRecord(t.sites, [&] {
    t.sites.sStr("SITE", site);
    t.sites.sStr("SITENAME", "Demo Clinic");
    t.sites.sStr("SITEABBREV", "DEMO");
    t.sites.sBool("Graphics", true);
  });
  AppendRecord(t.userGrp, [&] { t.userGrp.sStr("NAME", "MANAGER"); });
  for (const User& user : o.users)
    AppendRecord(t.users, [&] {
      t.users.sStr("scribe", user.scribe);
      t.users.sStr("loginid", AnsiUpperCase(user.login));
      t.users.sStr("site", user.site);
      t.users.sStr("password", ScrambleText(user.password));
      t.users.sStr("name", user.name);
      t.users.sStr("usergrp", "MANAGER");
      t.users.sStr("usertype", "EMPLOYEE");
      // Works on copies of the site's doctors and addresses, fetched from the host, unless the
      // user reaches them over the shared connection.
      if (std::find(o.central.begin(), o.central.end(), AnsiUpperCase(user.login)) == o.central.end())
        t.users.sStr("Misc", "NoAdsInternet=1");
    });
  for (const std::string& code : o.sites)
    AppendRecord(t.sites, [&] {
      t.sites.sStr("SITE", code);
      t.sites.sStr("SITENAME", "Clinic " + code);
    });

  // The rest of the records in all, spread over the tables with wide keys.
  const long rest = std::max(0L, o.records - 5);
  const std::vector<std::pair<TZelAdsTable*, int>> shares = {
      {&t.fields, 25}, {&t.forms, 15}, {&t.calcs, 10}, {&t.workFlow, 0}, {&t.device, 10},
      {&t.genDict, 20}, {&t.templates, 15}, {&t.vsdeFormats, 5}};
  long given = 0;
  for (size_t i = 0; i < shares.size(); ++i) {
    auto [table, share] = shares[i];
    const long count = i + 1 == shares.size() ? rest - given : rest * share / 100;
    given += count;
    AppendFiller(*table, 1, count, site, [](long) {});
  }
  AppendRecord(t.workFlow, [&] {
    t.workFlow.sStr("SITE", site);
    t.workFlow.sInt("PRIORITY", 1);
  });

  Tally tally;
  auto files = Export(t, work / "export", ".EXP", tally);
  tally.bytes = Zip(o.state + "/files/system/web/files/" + fullName, files);
  std::cout << "system archive " << fullName << ": " << files.size() << " export files, "
            << tally.records << " records, " << tally.bytes << " bytes\n";
  return tally;
}

// The update: the site renamed and one new field definition, as ".UXP" files.
Tally WriteUpdateArchive(const Options& o, const fs::path& work, const std::string& updateName) {
  const fs::path folder = work / "update";
  fs::create_directories(folder);
  SystemTables t;
  t.Open(folder.string() + "/");
  AppendRecord(t.sites, [&] {
    t.sites.sStr("SITE", o.site);
    t.sites.sStr("SITENAME", "Demo Clinic (updated)");
    t.sites.sStr("SITEABBREV", "DEMO");
    t.sites.sBool("Graphics", true);
  });
  AppendFiller(t.fields, 900000, 1, o.site, [&](long) { t.fields.sStr("NAME", "UPDATEFIELD"); });
  Tally tally;
  auto files = Export(t, work / "export-update", ".UXP", tally);
  tally.bytes = Zip(o.state + "/files/system/web/files/" + updateName, files);
  std::cout << "update archive " << updateName << ": " << files.size() << " export files, "
            << tally.records << " records, " << tally.bytes << " bytes\n";
  return tally;
}

// One site table as the site archive carries it: its files, zipped.
template <class Table>
long long WriteSiteTable(const Options& o, const fs::path& work, const std::string& hostName,
                         long records) {
  const fs::path folder = work / ("site-" + hostName);
  fs::create_directories(folder);
  long long bytes = 0;
  {
    Table table;
    table.Open(0, folder.string() + "/");
    AppendFiller(table, 1, records, o.site, [](long) {});
    table.CloseTable();
  }
  std::vector<std::pair<fs::path, std::string>> files;
  for (const auto& entry : fs::directory_iterator(folder))
    files.push_back({entry.path(), entry.path().filename().string()});
  bytes = Zip(o.state + "/files/system/web/sitefiles/" + o.site + "_" + hostName + ".zip", files);
  std::cout << "site archive " << o.site << "_" << hostName << ".zip: " << records << " records, "
            << bytes << " bytes\n";
  return bytes;
}

// Pictures of the site's letterheads: bytes that do not compress, as images do not.
long long WriteGraphics(const Options& o, const fs::path& work, long kilobytes) {
  const fs::path folder = work / "graphics";
  fs::create_directories(folder);
  std::mt19937 random(7);
  std::vector<std::pair<fs::path, std::string>> files;
  const long pictures = std::max(1L, kilobytes / 512);
  for (long i = 0; i < pictures; ++i) {
    const std::string name = "letterhead" + std::to_string(i + 1) + ".bmp";
    std::string bytes(static_cast<size_t>(kilobytes * 1024 / pictures), '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    WriteText(folder / name, "BM" + bytes);
    files.push_back({folder / name, name});
  }
  const long long size = Zip(o.state + "/files/system/web/sitefiles/" + o.site + "_graphics.zip", files);
  std::cout << "site archive " << o.site << "_graphics.zip: " << files.size() << " pictures, " << size
            << " bytes\n";
  return size;
}

void WriteConfiguration(const Options& o) {
  const std::string folder = o.state + "/files/system/qvorvex_config/";
  WriteText(folder + "SITE_" + o.site + ".INI",
            "[Site]\r\nName=Demo Clinic\r\nDefaultReport=CONSULT\r\n");
  WriteText(folder + "SITE_" + o.site + "_VOICE.INI", "[Voice]\r\nFormat=DSS\r\nAutoRewind=2\r\n");
  WriteText(folder + "SITE_OTHER.INI", "[Site]\r\nName=Other Clinic\r\n");  // not this site's
  WriteText(folder + "STANDARD.MAP", "F1=Play\r\nF2=Rewind\r\nF3=FastForward\r\n");
  std::cout << "configuration: SITE_" << o.site << ".INI, SITE_" << o.site
            << "_VOICE.INI, STANDARD.MAP (and SITE_OTHER.INI of another site)\n";
}

// Every user's settings archive; the first user's is reported.
void WriteUserSettings(const Options& o, const fs::path& work) {
  const fs::path folder = work / "userfiles";
  WriteText(folder / "UserSettings.ini", "[Editor]\r\nFontSize=11\r\nAutoSave=1\r\n");
  WriteText(folder / "Macros/normals.txt", "NORMAL CHEST X-RAY\r\n");
  for (const User& user : o.users) {
    if (!PlainName(user.scribe)) continue;  // such a user is refused before any file is touched
    const long long bytes =
        Zip(o.state + "/uploads/" + user.scribe + "/UserFiles.zip",
            {{folder / "UserSettings.ini", "UserSettings.ini"}, {folder / "Macros/normals.txt", "Macros/normals.txt"}});
    if (&user == &o.users.front())
      std::cout << "user settings UserFiles.zip of " << user.scribe << ": 2 files, " << bytes << " bytes\n";
  }
}

// The host's users: one section per login ID (or per user code when the login ID has one).
void WriteUsers(const Options& o) {
  const std::string file = o.state + "/users.ini";
  fs::remove(file);
  TIniFile users(file);
  for (const User& user : o.users) {
    const std::string section = users.SectionExists(user.login) ? user.scribe : user.login;
    users.WriteString(section, "Password", user.password);
    users.WriteString(section, "Scribe", user.scribe);
  }
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
}

Options Parse(int argc, char** argv) {
  Options o;
  std::vector<std::string> args(argv + 1, argv + argc);
  auto value = [&](size_t& i) {
    if (i + 1 >= args.size()) throw std::runtime_error(args[i] + " needs a value");
    return args[++i];
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--settings") o.settings = value(i);
    else if (a == "--user") {
      std::vector<std::string> f;
      std::string field;
      for (char c : value(i) + ":") {
        if (c == ':') {
          f.push_back(field);
          field.clear();
        } else {
          field += c;
        }
      }
      if (f.size() < 2 || f[0].empty() || f[1].empty()) throw std::runtime_error("--user LOGIN:PASSWORD[:SCRIBE[:SITE[:NAME]]]");
      f.resize(5);
      const std::string login = AnsiUpperCase(f[0]);
      o.users.push_back({f[0], f[1], f[2].empty() ? login : AnsiUpperCase(f[2]), AnsiUpperCase(f[3]),
                         f[4].empty() ? login : f[4]});
    } else if (a == "--central") {
      o.central.push_back(AnsiUpperCase(value(i)));
    } else if (a == "--sites") {
      std::string code;
      for (char c : value(i) + ",") {
        if (c != ',') code += c;
        else if (!code.empty()) o.sites.push_back(AnsiUpperCase(code)), code.clear();
      }
    } else if (a == "--site") o.site = AnsiUpperCase(value(i));
    else if (a == "--name") o.name = value(i);
    else if (a == "--update") o.update = true;
    else if (a == "--records") o.records = std::stol(value(i));
    else if (a == "--site-kb") o.siteKB = std::stol(value(i));
    else if (!a.empty() && a[0] != '-' && o.state.empty()) o.state = a;
    else throw std::runtime_error("unknown argument " + a);
  }
  if (o.state.empty() || o.settings.empty()) throw std::runtime_error("STATE and --settings are needed");
  if (o.users.empty()) o.users.push_back({"demo", "demo", "DEMO", o.site, "DEMO USER"});
  for (const std::string* name : {&o.site, &o.name})
    if (!PlainName(*name)) throw std::runtime_error("not a plain name: " + *name);
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options o = Parse(argc, argv);
    InstallationSettings settings = LoadInstallationSettings(o.settings);
    if (!settings.problem.empty()) throw std::runtime_error(settings.problem);
    SetInstallation(settings);
    // The tables as the launcher keeps them: Source code "3", local client.
    gSource = "3";
    gLocalClient = true;
    fs::create_directories(o.state);
    const fs::path work = fs::path(o.state) / "seed-work";
    fs::remove_all(work);
    const std::string fullName = "sysfiles_" + o.name + ".zip";
    const std::string updateName = o.update ? "U_sysfiles_" + o.name + ".zip" : "";
    WriteUsers(o);
    {
      TIniFile sys(o.state + "/sysfields.ini");
      sys.WriteString("Sys", "SysZipName", fullName);
      sys.WriteString("Sys", "USysZipName", updateName);
    }
    WriteSystemArchive(o, work, fullName, updateName);
    if (o.update) WriteUpdateArchive(o, work, updateName);
    // The site archives: a fifth of the size in pictures, the rest in doctors and addresses
    // (about 60 compressed bytes a record).
    const long tableKB = o.siteKB * 4 / 5;
    WriteSiteTable<Doctors_Table>(o, work, "doctors", std::max(20L, tableKB * 1024 / 2 / 110));
    WriteSiteTable<Address_Table>(o, work, "address", std::max(20L, tableKB * 1024 / 2 / 110));
    WriteSiteTable<Orders_Table>(o, work, "orders", 20);
    WriteGraphics(o, work, std::max(1L, o.siteKB / 5));
    WriteConfiguration(o);
    WriteUserSettings(o, work);
    fs::remove_all(work);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "qvseedhost: " << error.what() << "\n";
    return 1;
  }
}
