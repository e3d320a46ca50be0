// The per-site file overrides (which site's files stand in for the current site's doctors,
// forms, devices, ...), the report status names and the incomplete-data marker of a site.
#pragma once

#include <string>
#include <vector>

// The override lines of all Sites records, one per record: the upper-cased text of the fields
// site, DBPath, docsite, formsite, devsite, dictsite, addrsite, tempsite, mpisite, ordersite,
// userssite and sitename, joined with ",".
class TSiteFileOverrides {
public:
  std::vector<std::string> Lines;
  bool Loaded = false;

  // Builds the list from all Sites records (opening Sites when it is closed), keeping the
  // Sites position.
  void Load();
  // The site code in field `fieldNumber` (1-based) of the first line whose field 1 equals the
  // site code exactly; the site code itself when no line matches or the field is empty.
  std::string Lookup(const std::string& siteCode, int fieldNumber);
  // Rebuilds the line of the current Sites record (loads the whole list when not loaded yet).
  void RefreshCurrent();
  // The line of the current Sites record.
  static std::string CurrentLine();
};

extern TSiteFileOverrides gSiteFileOverrides;

// The field number of an override kind ("DOCSITE" 3 ... "USERSSITE" 11; the kind is trimmed of
// trailing blanks and upper-cased); 0 for any other kind.
int SiteOverrideField(const std::string& kind);
// The site code whose files stand in for the current site for that kind ("DocSite",
// "FormSite", ...); any other kind name is returned as it was passed.
std::string SiteOverride(const std::string& kind);

// The name of a report status code ("TR" -> "TRANSCRIBED"); any other code is returned as it
// was passed.
std::string StatusName(const std::string& code);

// The status pick list: lines "code=name" in their display order.
class TReportStatus {
public:
  TReportStatus();
  std::vector<std::string> Lines;
};

extern TReportStatus gReportStatus;

// The marker put where report data is missing: empty when Sites is closed; else the current
// site's IncMarker or "<Incomplete>", "(underscores)" standing for eight underscores.
std::string IncompleteMarker();
// The Sites setting BoldIncMarkers when Sites is open, else true.
bool BoldIncompleteMarkers();
