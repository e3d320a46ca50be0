// Writing the request message and parsing the response message of the host.
#include "host/XMLMessages.h"

#include "util/StrUtils.h"
#include "util/TagText.h"

// Converts between the message fields and their tagged text: ToText writes a request, and Parse
// fills a response. Both use a header element; a response may also carry a files element, whose
// entries go into a fixed-size table numbered from 1. Parse clears the old answer itself once it
// has found a header, so a response object can be used again. Its result tells whether the message
// structure was accepted, parseStatus holds the reason for a refusal, and the host's own verdict
// is kept apart in status and error.
void TXMLRequest::Clear() { *this = TXMLRequest(); }

// Elements are written in a fixed order and fields are not skipped when empty, so each request has
// the same set of tags. A new field needs its line here, or it never leaves the program.
std::string TXMLRequest::ToText() const {
  // Fixes the last argument at true for the ordinary text fields; request and errstr are written
  // directly because they pass false.
  auto text = [](const char* name, const std::string& value) {
    return WriteStringElement(name, value, true);
  };
  std::string out = WriteOpenTag("quorvane_request") + WriteOpenTag("header");
  out += WriteStringElement("request", request, false);
  out += WriteStringElement("errstr", errstr, false);
  out += text("version", version) + text("build", build) + text("serialno", serialno) +
         text("domain", domain) + text("loginid", loginid) + text("scribe", scribe) +
         text("password", password) + text("qorvjob", qorvjob) + text("workpool", workpool) +
         text("compdate", compdate) + text("comptime", comptime) + text("site", site) +
         text("searchstr", searchstr) + text("startkey", startkey) +
         text("direction", direction) + text("tablename", tablename) +
         text("tablefilter", tablefilter) + text("expression", expression) +
         text("key", key) + text("filename", filename) + text("filemask", filemask) +
         text("filepath", filepath);
  out += WriteIntegerElement("filesize", filesize);
  out += WriteIntegerElement("filecrc", filecrc);
  out += text("hosturl", hosturl);
  out += WriteIntegerElement("numreports", numreports);
  out += text("indexname", indexname);
  out += WriteIntegerElement("maxrecords", maxrecords);
  out += WriteBooleanElement("nocheckout", nocheckout);
  out += text("sitecodeforusers", sitecodeforusers) + text("trans_date", trans_date) +
         text("trans_time", trans_time) + text("addendum", addendum);
  out += WriteBooleanElement("sonavelhost", sonavelhost);
  out += text("facility", facility);
  out += text("String1", String1) + text("String2", String2) + text("String3", String3) +
         text("String4", String4) + text("String5", String5) + text("String6", String6) +
         text("String7", String7) + text("String8", String8);
  out += text("report_id", report_id);
  out += WriteBooleanElement("encrypted", encrypted);
  out += text("beginrange", beginrange) + text("endrange", endrange) + text("sql", sql) +
         text("sqlconnectionpath", sqlconnectionpath);
  out += WriteIntegerElement("ReportVersion", ReportVersion);
  out += WriteBooleanElement("boolean1", boolean1) + WriteBooleanElement("boolean2", boolean2) +
         WriteBooleanElement("boolean3", boolean3) + WriteBooleanElement("boolean4", boolean4) +
         WriteBooleanElement("boolean5", boolean5);
  // The tags close in the reverse of their opening order, header inside quorvane_request.
  out += WriteCloseTag("header") + WriteCloseTag("quorvane_request");
  return out;
}

void TXMLResponse::Clear() {
  parseStatus.clear();
  request.clear();
  // A cleared response counts as "OK", whereas a parsed one without a status tag ends up with an
  // empty status.
  status = "OK";
  error = false;
  for (std::string* s : {&errormsg, &key, &date, &site, &qorvjob, &string1, &string2, &string3,
                         &string4, &String5, &String6, &String7, &String8, &String9, &String10,
                         &serialno, &remversion, &rembuild, &remfolder, &installurl})
    s->clear();
  integer1 = integer2 = filecount = numfiles = 0;
  // The entries are emptied in place and the table keeps its size, so File can still be called for
  // them.
  for (auto& entry : files_) entry.Clear();
}

namespace {

// Takes its own copy and shortens that. A text of exactly kMaxFileEntryText bytes stays whole; one
// that is 5 bytes longer loses its last 5.
std::string Cut(std::string text) {
  if (text.size() > kMaxFileEntryText) text.resize(kMaxFileEntryText);
  return text;
}

}  // namespace

// Returns false for a missing or empty header, for too many files and for a wrong tag in the file
// list. A response without files is complete and returns true.
bool TXMLResponse::Parse(const std::string& text) {
  const std::string header = ElementText("header", text);
  if (header.empty()) {
    parseStatus = "Response HEADER tag not found";
    return false;
  }
  // Placed after the header test, so a text without a header changes only parseStatus and leaves
  // the previous values standing.
  Clear();
  request = ElementValue("request", header, "request");
  // Upper case here lets the comparison with "ERROR" below match any spelling, such as "Error".
  status = AnsiUpperCase(ElementValue("status", header, ""));
  error = ElementBoolean("error", header, false);
  errormsg = ElementValue("errormsg", header, "");
  key = ElementValue("key", header, "");
  date = ElementValue("date", header, "");
  site = ElementValue("site", header, "");
  qorvjob = ElementValue("qorvjob", header, "");
  string1 = ElementValue("string1", header, "");
  string2 = ElementValue("string2", header, "");
  string3 = ElementValue("string3", header, "");
  string4 = ElementValue("string4", header, "");
  String5 = ElementValue("String5", header, "");
  String6 = ElementValue("String6", header, "");
  String7 = ElementValue("String7", header, "");
  String8 = ElementValue("String8", header, "");
  String9 = ElementValue("String9", header, "");
  String10 = ElementValue("String10", header, "");
  integer1 = ElementInteger("integer1", header, 0);
  integer2 = ElementInteger("integer2", header, 0);
  serialno = ElementValue("serialno", header, "");
  remversion = ElementValue("remversion", header, "");
  rembuild = ElementValue("rembuild", header, "");
  remfolder = ElementValue("remfolder", header, "");
  installurl = ElementValue("installurl", header, "");
  filecount = ElementInteger("filecount", header, 0);
  // Either sign is enough: an error tag that is true, or this status even when the error tag is
  // absent or false.
  if (status == "ERROR") error = true;

  // Searched in the whole text rather than in the header, which holds only the single values.
  const std::string fileList = ElementText("files", text);
  if (fileList.empty()) return true;
  numfiles = ElementInteger("numfiles", fileList, 0);
  if (numfiles == 0) return true;
  if (numfiles > kMaxFileEntries) {
    // The table has no room for them; a shortened list would pass for a whole one.
    parseStatus = "Too many files in the response: " + std::to_string(numfiles) +
                  " (at most " + std::to_string(kMaxFileEntries) + ")";
    return false;
  }

  // The count was already taken by name; reading its element here only moves past it, so that rest
  // begins at the first file entry.
  TagElement element = ReadElement(fileList);  // the numfiles element
  parseStatus = element.status;
  std::string rest = std::move(element.rest);
  for (int i = 1; i <= numfiles; ++i) {
    element = ReadElement(rest);
    parseStatus = element.status;
    // A reader failure consumes nothing, so every later entry would fail the same way.
    if (parseStatus != "OK") break;
    // With numfiles 2 and a list of FILE then NOTE, entry 1 is filled, the second turn stops here
    // and parseStatus becomes "Invalid tag found: NOTE".
    if (element.name != "FILE") {
      parseStatus = "Invalid tag found: " + element.name;
      return false;
    }
    // Moving rest out leaves element.content intact, so the reference below stays valid until
    // element is assigned again in the next turn.
    rest = std::move(element.rest);
    const std::string& content = element.content;
    TXMLFileEntry& entry = File(i);
    // Set only for entries really read; after an early stop the later ones remain cleared,
    // although numfiles still holds the announced count.
    entry.present = true;
    entry.filename = Cut(ElementValue("filename", content, ""));
    entry.path = Cut(ElementValue("path", content, ""));
    entry.size = ElementInteger("size", content, 0);
    entry.url = Cut(ElementValue("url", content, ""));
    entry.encrypted = ElementBoolean("encrypted", content, false);
    entry.zipped = ElementBoolean("zipped", content, false);
    entry.site = Cut(ElementValue("site", content, ""));
    entry.reportkey = Cut(ElementValue("reportkey", content, ""));
    entry.trans_date = Cut(ElementValue("trans_date", content, ""));
  }
  return true;
}
