// The host session operations against the development host and its state folder: sign-in with
// and without listed files, uploads with their retries and CRC, the start-up report's retry,
// host SQL into a local table, and the transport's timeout against a silent host.
#include "host/HTTPClientLib.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/Global.h"
#include "comlog/ComLog.h"
#include "host/Cipher.h"
#include "host/HTTPClient.h"
#include "log/Reporting.h"
#include "platform/InstallationSettings.h"
#include "platform/Ini.h"
#include "platform/SystemClock.h"
#include "platform/UserInterface.h"
#include "tables/Reports0.h"
#include "tests/host/TestHost.h"
#include "util/SqlText.h"
#include "util/StrUtils.h"

namespace fs = std::filesystem;

namespace {

// Runs the session operations against one development host shared by the suite and judges them
// from both sides: by the exception text and local files, and by the request bodies and files
// under the host's root. SetUp points the installation settings and the global session values at
// that host before each test. A test first prepares the answer, with Behave or with files in the
// root, then calls the operation, and reads LastRequestBody before another request takes its
// place.
const char* const kScrambleKey = "4c0ffee5d00dfeed";
const char* const kSystemPassword = "sys-Secret-7";
const char* const kUploadUser = "uploader";
const char* const kUploadPassword = "up-Secret-9";

// Gives the message of an EQorvError, or a fixed text when the action succeeds, so both outcomes
// can be compared as strings. Exceptions of other types are not caught and fail the test.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EQorvError& e) {
    return e.what();
  }
  return "(no error)";
}

class TSql_Table : public TZelAdsTable {
public:
  void DefineFields() override {
    FieldDefinitions.clear();
    DefineField("Scribe", 'C', 10, 0);
    DefineField("Name", 'C', 30, 0);
  }
  // The index is defined after PrepareTable and before OpenTable, so the table is opened with it.
  void Open(const std::string& folder) {
    PrepareTable(0, true, folder, "Users", 512);
    DefineIndex("PRIMARY", "SCRIBE", 2, "");
    OpenTable();
  }
  // The record as one export block (the host's answer format).
  std::string ExportOf(const std::string& scribe, const std::string& name) {
    // The record is posted only so that the table's own export code can write it. It is deleted
    // again, so a record found later must have come from the host's answer.
    AppendRec();
    sStr("SCRIBE", scribe);
    sStr("NAME", name);
    PostRec();
    std::vector<std::string> lines;
    ExportRecToStringList(lines);
    DeleteRec();
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    return text;
  }
};

// The host is static and serves all tests of the suite, while gtest builds a new fixture object
// for each test, so the two folders, the list of clock values and lib_ start fresh every time.
class HostOperations : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    host_ = std::make_unique<TestHost>(HostSecrets{kScrambleKey, kSystemPassword, kUploadUser, kUploadPassword});
  }
  static void TearDownTestSuite() { host_.reset(); }

  void SetUp() override {
    // Starts from the settings that belong to the host and changes only what these tests need.
    InstallationSettings settings = host_->Installation();
    settings.customerInfoURL = host_->Url() + "/custinfo";
    settings.allowClockSet = true;
    SetInstallation(settings);
    previousUI_ = InstallUserInterface(std::make_unique<HeadlessUserInterface>());
    // The setter records the requested time and reports success, so a sign-in does not touch the
    // clock of the machine that runs the tests.
    previousClock_ = InstallClockSetter([this](const timespec& t) {
      clockSet_.push_back(t.tv_sec);
      return true;
    });
    host_->Reset();
    // Follows Reset, so each test starts with this user in its initial state whatever an earlier
    // test did to it.
    host_->AddUser("jdoe", "Pa$$word1", "JDOE");
    gHostURL = host_->Url() + "/";
    gLoginID = "jdoe";
    gScribeCode = "JDOE";
    // The global holds the scrambled form, while the host is given the plain password above.
    gPassword = ScrambleText("Pa$$word1");
    gSiteForUsers = "S01";
    gSource = "3";
    gTemp_Path = temp_.Path();
    gBin_Path = bin_.Path();
  }
  void TearDown() override {
    // The setter installed in SetUp captures this fixture, so it must be replaced before the
    // object goes away.
    InstallClockSetter(previousClock_);
    InstallUserInterface(std::move(previousUI_));
    SetInstallation(InstallationSettings{});
    gHostURL.clear();
    gScribeCode.clear();
    gLoginID.clear();
    gPassword.clear();
    gSource = "4";
  }

  static std::string Root() { return host_->Root(); }
  static void Behave(const std::string& section, const std::string& key, const std::string& value) {
    host_->Behave(section, key, value);
  }
  static std::vector<std::string> RequestBodies() { return host_->RequestBodies(); }
  static std::string LastRequestBody() {
    auto bodies = RequestBodies();
    return bodies.empty() ? std::string() : bodies.back();
  }
  static int RequestCount() { return host_->RequestCount(); }
  const HeadlessUserInterface& Shown() const {
    // The cast holds because SetUp installed a HeadlessUserInterface and it stays in place until
    // TearDown.
    return static_cast<HeadlessUserInterface&>(UI());
  }

  static std::unique_ptr<TestHost> host_;
  std::unique_ptr<UserInterface> previousUI_;
  ClockSetter previousClock_;
  std::vector<time_t> clockSet_;
  TempDir temp_, bin_;
  THTTPClientLib lib_;
};

std::unique_ptr<TestHost> HostOperations::host_;

TEST_F(HostOperations, GuardedOperationsNameTheMissingValue) {
  // The second case leaves both values blank and expects the address to be named, which fixes the
  // order of the two checks. No file x is created, so the upload must also meet this guard before
  // it looks for its source.
  struct Case {
    std::string url, scribe, message;
  } cases[] = {
      {"", "JDOE", "gHostURL is blank (HttpClientLib)"},
      {"", "", "gHostURL is blank (HttpClientLib)"},
      {"https://x/", "", "gScribeCode is blank (HttpClientLib)"},
  };
  for (const auto& c : cases) {
    gHostURL = c.url;
    gScribeCode = c.scribe;
    EXPECT_EQ(ErrorOf([&] { lib_.Logout(); }), c.message);
    EXPECT_EQ(ErrorOf([&] { lib_.SendFileToHost(temp_.Path(), "x", "", false); }), c.message);
  }
}

TEST_F(HostOperations, LoginWithoutListedFilesSetsTheClockAndKeepsAdsIni) {
  TIniFile(Root() + "users.ini").WriteString("jdoe", "HostDate", "03/04/2031");
  TIniFile(Root() + "users.ini").WriteString("jdoe", "HostTime", "10:20:30");
  WriteWholeFile(bin_.File("ads.ini"), "mine");
  lib_.Login();
  // Exactly one setting of the clock is expected for one sign-in.
  ASSERT_EQ(clockSet_.size(), 1u);
  std::tm t{};
  time_t set = clockSet_[0];
  ::gmtime_r(&set, &t);
  // Only the year is compared: in early March no time zone offset can move the date into another
  // year.
  EXPECT_EQ(t.tm_year + 1900, 2031);
  EXPECT_EQ(ReadWholeFile(bin_.File("ads.ini")), "mine");
  const std::string body = LastRequestBody();
  EXPECT_NE(body.find("<loginid>jdoe</loginid>"), std::string::npos);
  // The password travels as the hexadecimal form of the scrambled text, not as it was typed.
  EXPECT_NE(body.find("<password>" + HexEncode(gPassword) + "</password>"), std::string::npos);
  EXPECT_EQ(body.find("<scribe>"), std::string::npos);
  EXPECT_NE(body.find("<sitecodeforusers>S01</sitecodeforusers>"), std::string::npos);
}

TEST_F(HostOperations, LoginTakesTheListedAdsIniUnlessSourceIs1) {
  WriteWholeFile(Root() + "files/login/ads.ini", "[settings]\nfrom-host=1\n");
  TIniFile(Root() + "users.ini").WriteString("jdoe", "LoginFiles", "login/ads.ini");
  for (const char* source : {"3", "1"}) {
    gSource = source;
    // Written anew in each pass, since the pass with source 3 replaces it and the pass with source
    // 1 must be seen to leave it alone.
    WriteWholeFile(bin_.File("ads.ini"), "mine");
    lib_.Login();
    EXPECT_TRUE(FileExists(temp_.File("ads.ini"))) << source;
    EXPECT_EQ(ReadWholeFile(bin_.File("ads.ini")),
              gSource == "1" ? "mine" : "[settings]\nfrom-host=1\n")
        << source;
  }
}

TEST_F(HostOperations, LoginWithAWrongPasswordRaisesTheHostMessage) {
  gPassword = ScrambleText("wrong");
  EXPECT_EQ(ErrorOf([&] { lib_.Login(); }), "Invalid login ID or password");
}

TEST_F(HostOperations, ChangePasswordSendsThePasswordAsTyped) {
  lib_.ChangePassword("N3w&Pass");
  // Unlike at sign-in, the new password is neither scrambled nor turned into hexadecimal; it is
  // only escaped for the message, so & becomes &amp; and the host stores the original character.
  EXPECT_NE(LastRequestBody().find("<password>N3w&amp;Pass</password>"), std::string::npos);
  EXPECT_EQ(TIniFile(Root() + "users.ini").ReadString("jdoe", "Password", ""), "N3w&Pass");
}

TEST_F(HostOperations, CheckAdsConnectionIgnoresEveryFailure) {
  // Two kinds of failure are tried: first an answer that cannot be read, then an address at which
  // no host is expected to listen.
  Behave("CheckAdsConnection", "Form", "garbage");
  EXPECT_NO_THROW(lib_.CheckAdsConnection());
  gHostURL = "https://127.0.0.1:1/";
  EXPECT_NO_THROW(lib_.CheckAdsConnection());
}

TEST_F(HostOperations, FileAgeOfAHostFileAndZeroForAMissingOne) {
  // The request names the folder with %root% and backslashes; on the development host this
  // corresponds to the files folder under its root.
  WriteWholeFile(Root() + "files/system/web/sitefiles/S01_DOCTORS.zip", "zip");
  EXPECT_NE(lib_.GetFileAge("%root%\\system\\web\\sitefiles\\", "S01_DOCTORS.zip"), 0);
  EXPECT_EQ(lib_.GetFileAge("%root%\\system\\web\\sitefiles\\", "S01_NONE.zip"), 0);
}

TEST_F(HostOperations, UploadSucceedsAtTheThirdAttemptAndSendsANegativeCRC) {
  // A content whose CRC has the top bit set.
  std::string content;
  // Tries numbered contents until the checksum has its top bit set. About half of all values do,
  // so the loop ends after a few rounds.
  for (int i = 0;; ++i) {
    content = "settings " + std::to_string(i);
    WriteWholeFile(temp_.File("UserFiles.zip"), content);
    if (FileCRC(temp_.File("UserFiles.zip")) & 0x80000000u) break;
  }
  // The request carries the checksum as a signed number, so with the top bit set the text in the
  // message has a minus sign.
  const auto crc = static_cast<std::int32_t>(FileCRC(temp_.File("UserFiles.zip")));
  ASSERT_LT(crc, 0);
  // The first two uploads fail and the third goes through, so success depends on the retries.
  Behave("PUT", "Times", "2");
  Behave("PUT", "Error", "busy");
  lib_.SendFileToHost(temp_.Path(), "UserFiles.zip", "", false);
  EXPECT_EQ(ReadWholeFile(Root() + "uploads/JDOE/UserFiles.zip"), content);
  const std::string body = LastRequestBody();
  EXPECT_NE(body.find("<request>SendFileToHost</request>"), std::string::npos);
  EXPECT_NE(body.find("<filecrc>" + std::to_string(crc) + "</filecrc>"), std::string::npos);
  EXPECT_NE(body.find("<filesize>" + std::to_string(content.size()) + "</filesize>"),
            std::string::npos);
  EXPECT_TRUE(FileExists(temp_.File("UserFiles.zip")));
}

TEST_F(HostOperations, UploadFailingThreeTimesNamesTheAddressAndKeepsTheFile) {
  WriteWholeFile(temp_.File("UserFiles.zip"), "abc");
  Behave("PUT", "Times", "3");
  Behave("PUT", "Form", "http:503");
  const int before = RequestCount();
  // The last argument asks for the file to be erased, yet after a failed upload it must stay, or
  // the only copy would be lost.
  const std::string error = ErrorOf([&] { lib_.SendFileToHost(temp_.Path(), "UserFiles.zip", "", true); });
  EXPECT_EQ(error.rfind("(SendFileToHost) URL=" + gHostURL + "JDOE/UserFiles.zip  Error=", 0), 0u)
      << error;
  EXPECT_TRUE(FileExists(temp_.File("UserFiles.zip")));
  EXPECT_EQ(RequestCount(), before);  // the request never follows a failed upload
}

TEST_F(HostOperations, UploadWithAWrongAccountIsRefused) {
  WriteWholeFile(temp_.File("UserFiles.zip"), "abc");
  // Works on a copy of the current settings so that the wrong password is the only difference.
  InstallationSettings settings = Installation();
  settings.uploadPassword = "wrong";
  SetInstallation(settings);
  EXPECT_NE(ErrorOf([&] { lib_.SendFileToHost(temp_.Path(), "UserFiles.zip", "", false); })
                .find("401"),
            std::string::npos);
  EXPECT_FALSE(FileExists(Root() + "uploads/JDOE/UserFiles.zip"));
}

TEST_F(HostOperations, UploadErasesTheFileWhenAskedAndMissingSourceIsNamed) {
  WriteWholeFile(temp_.File("a file.txt"), "abc");
  // The name contains a space, which must survive the trip through the address: the host has to
  // store the file under exactly this name.
  lib_.SendFileToHost(temp_.Path(), "a file.txt", "%root%\\x", true);
  EXPECT_FALSE(FileExists(temp_.File("a file.txt")));
  EXPECT_TRUE(FileExists(Root() + "uploads/JDOE/a file.txt"));
  EXPECT_EQ(ErrorOf([&] { lib_.SendFileToHost(temp_.Path(), "none.zip", "", false); }),
            "SendFileToHost: Source file not found: " + temp_.Path() + "none.zip");
}

TEST_F(HostOperations, CustomerInfoRetriesOnceOnNotFoundAndNeverShowsAnything) {
  // Only the first request is answered with 404, so the second one can succeed.
  Behave("SendCustomerInfo", "Times", "1");
  Behave("SendCustomerInfo", "Form", "http:404");
  Behave("SendCustomerInfo", "Error", "Not Found");
  const int before = RequestCount();
  lib_.SendCustomerInfo("INST-1", "dom", "s01", "QVORVEX", "3", "jdoe", "John Doe", "Startup", "",
                        {0, 0, 0, 0, 0, 0, 0, 0});
  // One failed request and one repeat; a third would show up here.
  EXPECT_EQ(RequestCount(), before + 2);
  const std::string body = LastRequestBody();
  EXPECT_NE(body.find("<serialno>INST-1</serialno>"), std::string::npos);
  // The report goes out under the system account, so neither the code nor the password of the
  // signed-in user may appear in these fields.
  EXPECT_NE(body.find("<scribe>ZSYS</scribe>"), std::string::npos);
  EXPECT_NE(body.find("<password>" + HexEncode(ScrambleText(kSystemPassword)) + "</password>"),
            std::string::npos);
  EXPECT_NE(body.find("<String4>JOHN DOE</String4>"), std::string::npos);
  // Each of the eight counts is written with a comma in front, so the text begins with one.
  EXPECT_NE(body.find("<String6>,0,0,0,0,0,0,0,0</String6>"), std::string::npos);
  EXPECT_NE(body.find("<hosturl>" + host_->Url() + "/custinfo/</hosturl>"), std::string::npos);
  EXPECT_TRUE(Shown().shown.empty());
}

TEST_F(HostOperations, CustomerInfoOtherFailuresAreNotRetried) {
  Behave("SendCustomerInfo", "Error", "Server down");
  const int before = RequestCount();
  EXPECT_NO_THROW(lib_.SendCustomerInfo("I", "", "", "QVORVEX", "3", "", "", "Startup", "", {}));
  // The 404 in the test above led to a second request; this error must end after the first, still
  // without an exception or a message on the screen.
  EXPECT_EQ(RequestCount(), before + 1);
  EXPECT_TRUE(Shown().shown.empty());
}

TEST_F(HostOperations, ExecuteSQLImportsThePlainAndTheZippedAnswer) {
  TempDir tables;
  TSql_Table t;
  t.Open(tables.Path());
  // The quote in the code has to pass through the SQL literal, the message and the import, which
  // is why this name is used.
  const std::string exported = t.ExportOf("O'BRIEN", "Pat O'Brien");
  const std::string sql = "SELECT * FROM users WHERE scribe = " + SqlStringLiteral("O'BRIEN");
  WriteWholeFile(Root() + "sql/obrien.sql", sql);
  WriteWholeFile(Root() + "sql/obrien.exp", exported);
  // The same answer is imported twice, first plain and then zipped; the extra file in the sql
  // folder switches the host to the zipped form.
  for (bool zipped : {false, true}) {
    if (zipped) WriteWholeFile(Root() + "sql/obrien.zipped", "");
    lib_.ExecuteSQL("%root%\\system\\shared", sql, false, true, t, 1);
    t.SetIndexName("PRIMARY");
    ASSERT_TRUE(t.SeekKey("O'BRIEN")) << zipped;
    EXPECT_EQ(t.vStr("NAME"), "Pat O'Brien");
    // The second pass brings the same record again, so a count of 1 shows that it did not become a
    // duplicate.
    EXPECT_EQ(t.Engine().RecordCount(), 1);
  }
  // The file would otherwise stay in the root of the shared host and zip this answer in later runs
  // of the statement.
  fs::remove(Root() + "sql/obrien.zipped");
  const std::string body = LastRequestBody();
  // Two layers of quoting show here: SQL doubles the inner quote, giving 'O''BRIEN', and the
  // message then writes each of the four quotes as &apos;.
  EXPECT_NE(body.find("<sql>SELECT * FROM users WHERE scribe = &apos;O&apos;&apos;BRIEN&apos;</sql>"),
            std::string::npos);
  EXPECT_NE(body.find("<maxrecords>1</maxrecords>"), std::string::npos);
  t.CloseTable();
}

TEST_F(HostOperations, ExecuteSQLLeavesUpdateModifiedOnAfterSuccessAndFailure) {
  TempDir tables;
  Reports_Table reports;
  reports.UpdateModified = false;
  // This SQL has no prepared answer, so the host refuses it. The table has not been opened yet,
  // and the flag must still be switched on.
  EXPECT_EQ(ErrorOf([&] { lib_.ExecuteSQL("p", "SELECT nothing", false, false, reports, 1); }),
            "No answer for this SQL");
  EXPECT_TRUE(reports.UpdateModified);

  const std::string savedShared = gShared_Path;
  gShared_Path = tables.Path();  // where the report index of posted reports lives
  reports.Open(0, tables.Path());
  reports.UpdateModified = false;
  reports.AppendRec();
  reports.sStr("reportkey", "K1");
  reports.PostRec();
  std::vector<std::string> lines;
  reports.ExportRecToStringList(lines);
  reports.DeleteRec();
  std::string exported;
  for (const auto& l : lines) exported += l + "\r\n";
  WriteWholeFile(Root() + "sql/report.sql", "SELECT * FROM reports");
  WriteWholeFile(Root() + "sql/report.exp", exported);
  // Cleared once more right before the call, so that the value found afterwards can only come from
  // ExecuteSQL or the import it runs.
  reports.UpdateModified = false;
  lib_.ExecuteSQL("p", "SELECT * FROM reports", false, false, reports, 5);
  EXPECT_TRUE(reports.UpdateModified);
  EXPECT_EQ(reports.Engine().RecordCount(), 1);
  reports.CloseTable();
  // Other tests use this global too, and the folder it pointed to is deleted when the test ends.
  gShared_Path = savedShared;
}

TEST_F(HostOperations, AnAnswerThatIsNoMessageGivesTheTransportError) {
  struct Case {
    const char* form;
    std::string message;
  } cases[] = {
      {"garbage", "Response HEADER tag not found"},
      {"empty", "No response received in ProcessResponse"},
      {"status", "Bad state"},
      {"badtag", "Invalid tag found: OTHER"},
  };
  for (const auto& c : cases) {
    // Behave adds to this file, so it is removed first to keep the settings of one case from
    // reaching the next.
    fs::remove(Root() + "behaviour.ini");
    Behave("GetFileAge", "Form", c.form);
    // Set for every case, but only the status form is expected to pass this text on; the others
    // give a message about the shape of the answer.
    Behave("GetFileAge", "Error", "Bad state");
    EXPECT_EQ(ErrorOf([&] { lib_.GetFileAge("x", "y"); }), c.message) << c.form;
  }
}

TEST_F(HostOperations, ARequestToASilentHostEndsWithinItsTimeout) {
  Behave("Ping", "Delay", "30");
  // The accepted times are 1.8 to 3.5 seconds and 3.8 to 5.5 seconds. They do not overlap, so a
  // fixed limit that ignored the argument could not pass both rounds.
  for (int timeout : {2, 4}) {
    THTTPClient client;
    client.hostURL = gHostURL + "some/prefix";
    client.Request().request = "Ping";
    const auto start = std::chrono::steady_clock::now();
    const std::string error = ErrorOf([&] { client.SendRequest(timeout); });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(error.rfind("SendRequest Failed. Error=", 0), 0u) << error;
    EXPECT_GE(seconds, timeout - 0.2);
    EXPECT_LE(seconds, timeout + 1.5);
  }
}

TEST_F(HostOperations, ADownloadAndAnUploadEndWithinTheirTimeout) {
  WriteWholeFile(temp_.File("big.bin"), std::string(1 << 20, 'x'));
  Behave("PUT", "Delay", "30");
  THTTPClient client;
  auto start = std::chrono::steady_clock::now();
  EXPECT_NE(ErrorOf([&] { client.Put(gHostURL + "JDOE/big.bin", temp_.File("big.bin"),
                                     kUploadUser, kUploadPassword, 2); }),
            "(no error)");
  EXPECT_LE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3.5);

  // The answer itself comes at once and lists one file whose address is slow, so the delay falls
  // on the download and not on the request.
  WriteWholeFile(Root() + "responses/Slow.xml",
                 "<quorvane_response>\r\n<header>\r\n<status>OK</status>\r\n</header>\r\n"
                 "<files>\r\n<numfiles>1</numfiles>\r\n<FILE><filename>late.txt</filename><url>"
                 "$HOST$/slow/30</url></FILE>\r\n</files>\r\n</quorvane_response>\r\n");
  client.hostURL = gHostURL;
  client.Request().request = "Slow";
  // Has to come before GetFiles, which takes its list of files from this response.
  client.SendRequest(10);
  // The clock is started again so that the upload and the request are not counted in the
  // download's time.
  start = std::chrono::steady_clock::now();
  EXPECT_NE(ErrorOf([&] { client.GetFiles(temp_.Path(), 2); }), "(no error)");
  EXPECT_LE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3.5);
  // A download that was cut off must not leave a file under the final name.
  EXPECT_FALSE(FileExists(temp_.File("late.txt")));
}

}  // namespace
