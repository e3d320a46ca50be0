// The per-site file overrides, the report status names and the incomplete-data marker.
#include "sites/SiteFileOverrides.h"

#include "core/Errors.h"
#include "core/Global.h"
#include "tables/DataModule.h"
#include "util/StrUtils.h"

#include <array>
#include <utility>

// Answers which site's files stand in for a given site's, and supplies report status texts and the
// marker for incomplete data. The sites table is read once into Lines, one upper-case
// comma-separated line a record, and Lookup then works from that copy without moving the table.
// SiteOverride joins the two: it turns a kind into a field number and looks up the current site.
// After the current record changes, RefreshCurrent must run or lookups keep the old values.
TSiteFileOverrides gSiteFileOverrides;
TReportStatus gReportStatus;

namespace {

Sites_Table& SitesTable() {
  if (!DM || !DM->Sites) RaiseError("Site file overrides: there is no data module");
  return *DM->Sites;
}

// The order is fixed by the numbers in kOverrideKinds, which count from 1: "docsite" is third here
// and DOCSITE is 3. Inserting a field means renumbering them.
constexpr std::array<const char*, 12> kLineFields = {"site",     "DBPath",    "docsite",   "formsite",
                                                     "devsite",  "dictsite",  "addrsite",  "tempsite",
                                                     "mpisite",  "ordersite", "userssite", "sitename"};

constexpr std::pair<const char*, int> kOverrideKinds[] = {
    {"DOCSITE", 3}, {"FORMSITE", 4}, {"DEVSITE", 5},   {"DICTSITE", 6},  {"ADDRSITE", 7},
    {"TEMPSITE", 8}, {"MPISITE", 9}, {"ORDERSITE", 10}, {"USERSSITE", 11},
};

constexpr std::pair<const char*, const char*> kStatusNames[] = {
    {"IM", "IMPORTING"},       {"UN", "UNTYPED"},         {"UH", "HOLD"},           {"UE", "EXPORTED"},
    {"IP", "IN PROGRESS"},     {"TR", "TRANSCRIBED"},     {"NR", "ON REVIEW"},      {"SR", "SITE REVIEW"},
    {"PR", "PROVIDER REVIEW"}, {"RH", "REVIEW HOLD"},     {"RC", "REVIEW COMPLETE"}, {"ES", "ON E-SIGN"},
    {"DP", "DISTRIB PENDING"}, {"DE", "DELIVERED"},       {"ND", "NO DICTATION"},   {"RD", "DELETED"},
};

// This list differs from kStatusNames: AL, AU and UD stand only here, IM and IP only there. A new
// status may need an entry in both.
constexpr const char* kStatusList[] = {
    "UN=UNTYPED",         "UH=HOLD",          "UE=EXPORTED",        "ND=NO DICTATION",
    "TR=TRANSCRIBED",     "NR=ON REVIEW",     "RH=REVIEW HOLD",     "SR=SITE REVIEW",
    "PR=PROVIDER REVIEW", "RC=REVIEW COMPLETE", "ES=ON E-SIGN",     "DP=DISTRIB PENDING",
    "DE=DELIVERED",       "AL=ALL",           "AU=ALL UNTYPED",     "UD=UNDELIVERED",
    "RD=DELETED",
};

} // namespace

// ---- TSiteFileOverrides ----------------------------------------------------------------------

std::string TSiteFileOverrides::CurrentLine() {
  Sites_Table& sites = SitesTable();
  std::string line;
  for (size_t i = 0; i < kLineFields.size(); ++i) {
    if (i) line += ',';
    line += sites.vStr(kLineFields[i]);
  }
  // The whole line is put in upper case, so site codes compared with it must be in upper case too.
  return AnsiUpperCase(line);
}

void TSiteFileOverrides::Load() {
  Sites_Table& sites = SitesTable();
  if (!sites.Active()) sites.Open(gServerType, gShared_Path);
  sites.SaveBookmark();
  // Every record counts, also those a user's site filter hides: an override may name them.
  sites.SuspendFilter();
  // The destructor restores the filter even when reading a record raises. The inner block ends
  // before GotoSavedRec, so the saved position is sought with the filter back in place.
  struct Refilter {
    Sites_Table& t;
    ~Refilter() { t.RestoreFilter(); }
  };
  {
    Refilter refilter{sites};
    sites.Engine().First();
    Lines.clear();
    for (; sites.Engine().HasRecord() && !sites.Engine().Eof(); sites.Engine().Next()) Lines.push_back(CurrentLine());
  }
  // Set only after the full pass, so a load that raised is repeated by the next Lookup.
  Loaded = true;
  sites.GotoSavedRec();
}

std::string TSiteFileOverrides::Lookup(const std::string& siteCode, int fieldNumber) {
  std::string result = siteCode;
  if (!Loaded) Load();
  for (const std::string& line : Lines) {
    if (ExtractField(line, 1, ',') != siteCode) continue;
    const std::string field = TrimRight(ExtractField(line, fieldNumber, ','));
    // A blank field means no override. For a line starting "AB,PATH,CD,," field 3 of site AB gives
    // "CD" and field 4 gives "AB" itself.
    if (!field.empty()) result = field;
    break;
  }
  return result;
}

void TSiteFileOverrides::RefreshCurrent() {
  if (!Loaded) {
    // A first load reads every record anyway, so nothing is left to refresh.
    Load();
    return;
  }
  Sites_Table& sites = SitesTable();
  const std::string site = sites.vStr("site");
  for (std::string& line : Lines) {
    if (ExtractField(line, 1, ',') != site) continue;
    sites.GetRec(sites.Engine().RecNo());  // the record as it is on disk now
    std::string fresh = CurrentLine();
    if (fresh != line) line = std::move(fresh);
    // Only the first line of the site is replaced, the same one that Lookup uses. A site without a
    // line is not added here.
    return;
  }
}

int SiteOverrideField(const std::string& kind) {
  // Case and trailing blanks do not matter: "docsite " gives 3. The result 0 means an unknown
  // kind, as real fields start at 1.
  const std::string name = AnsiUpperCase(TrimRight(kind));
  for (const auto& [k, field] : kOverrideKinds)
    if (name == k) return field;
  return 0;
}

std::string SiteOverride(const std::string& kind) {
  const int field = SiteOverrideField(kind);
  // Text that is no known kind comes back unchanged, without touching the sites table.
  if (field == 0) return kind;
  return gSiteFileOverrides.Lookup(SitesTable().vStr("site"), field);
}

// ---- report status ---------------------------------------------------------------------------

std::string StatusName(const std::string& code) {
  // The code must match exactly, case included; an unknown one is returned as its own name.
  for (const auto& [c, name] : kStatusNames)
    if (code == c) return name;
  return code;
}

TReportStatus::TReportStatus() : Lines(std::begin(kStatusList), std::end(kStatusList)) {}

// ---- incomplete marker -----------------------------------------------------------------------

std::string IncompleteMarker() {
  // With no open sites table the marker is empty, which differs from an open table with a blank
  // field, where the default applies.
  if (!DM || !DM->Sites || !DM->Sites->Active()) return "";
  std::string marker = DM->Sites->vStr("IncMarker");
  if (marker.empty()) marker = "<Incomplete>";
  // The placeholder becomes eight underscores, so "<(underscores)>" turns into "<________>".
  ReplaceAllText(marker, "(underscores)", std::string(8, '_'));
  return marker;
}

bool BoldIncompleteMarkers() {
  // Bold is the default while no sites table is open.
  if (!DM || !DM->Sites || !DM->Sites->Active()) return true;
  return DM->Sites->BoldIncMarkers;
}
