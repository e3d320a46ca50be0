// The host's request and response messages: TXMLRequest written as tag text, TXMLResponse
// parsed from tag text with its list of downloadable files (TXMLFileEntry).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// One downloadable file of a response. Each text holds at most 255 characters.
struct TXMLFileEntry {
  std::string filename;
  std::string path;
  std::int32_t size = 0;  // 0 or less: no size comparison after the download
  std::string url;
  bool encrypted = false;
  bool zipped = false;
  bool present = false;  // true for every entry that was parsed
  std::string site;
  std::string reportkey;
  std::string trans_date;

  void Clear() { *this = TXMLFileEntry{}; }
};

inline constexpr int kMaxFileEntries = 500;
inline constexpr std::size_t kMaxFileEntryText = 255;

class TXMLRequest {
public:

  // Every field to its default: texts empty except direction "F", numreports and maxrecords
  // 20, the other integers 0, the booleans false.
  void Clear();
  // The request message, one element a line in the fixed order, lines ending in CR LF.
  std::string ToText() const;

  std::string request, errstr, version, build, serialno, domain, loginid, scribe, password,
      qorvjob, workpool, compdate, comptime, site, searchstr, startkey;
  std::string direction = "F";
  std::string tablename,
      tablefilter, expression, key, filename, filemask, filepath;
  std::int64_t filesize = 0;
  std::int32_t filecrc = 0;  // written signed: a CRC with the top bit set is negative
  std::string hosturl;
  std::int32_t numreports = 20;
  std::string indexname;
  std::int32_t maxrecords = 20;
  bool nocheckout = false;
  std::string sitecodeforusers, trans_date, trans_time, addendum;
  bool sonavelhost = false;
  std::string facility;
  std::string String1, String2, String3, String4, String5, String6, String7, String8;
  std::string report_id;
  bool encrypted = false;
  std::string beginrange, endrange, sql, sqlconnectionpath;
  std::int32_t ReportVersion = 0;
  bool boolean1 = false, boolean2 = false, boolean3 = false, boolean4 = false, boolean5 = false;
};

class TXMLResponse {
public:
  TXMLResponse() { Clear(); }

  // Empties every field; status "OK", error false, counts 0, every file entry zeroed.
  void Clear();
  // Fills the fields from a response message; false when it is unusable, with the reason in
  // parseStatus.
  bool Parse(const std::string& text);

  // File entry i, numbered from 1 to kMaxFileEntries.
  TXMLFileEntry& File(int i) { return files_.at(static_cast<std::size_t>(i - 1)); }
  const TXMLFileEntry& File(int i) const { return files_.at(static_cast<std::size_t>(i - 1)); }

  std::string parseStatus;
  std::string request, status;
  bool error = false;
  std::string errormsg, key, date, site, qorvjob;
  std::string string1, string2, string3, string4;
  std::string String5, String6, String7, String8, String9, String10;
  std::int32_t integer1 = 0, integer2 = 0;
  std::string serialno, remversion, rembuild, remfolder, installurl;
  std::int32_t filecount = 0;
  std::int32_t numfiles = 0;

private:
  std::array<TXMLFileEntry, kMaxFileEntries> files_;
};
