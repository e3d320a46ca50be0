// The transport client against the development host on 127.0.0.1: the posted bytes, the
// response checks, the downloads and their failures, cancel and certificate checks.
#include "host/HTTPClient.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "host/Cipher.h"
#include "log/Reporting.h"
#include "platform/InstallationSettings.h"
#include "platform/UserInterface.h"
#include "tests/host/DevHostProcess.h"
#include "tests/host/HostTestSupport.h"

namespace {

// The same key goes into the host's settings file and into the client's installation settings. The
// two must agree, or what the host encrypts cannot be decrypted by GetFiles.
const char* const kKeyHex = "5f1e0c2b9a884d7763a1c0de55aa10f3";

// A headless port that can act while the transfer pumps messages (the user pressing Cancel).
class ScriptedUserInterface : public HeadlessUserInterface {
public:
  // Empty unless a test sets it. It runs on every pump from inside SendRequest or GetFiles, so
  // whatever it captures must outlive that call.
  std::function<void()> onPump;
  void ProcessMessages(PumpMode mode) override {
    // The base class goes first, so its own handling, and the pumps counter that a test reads, do
    // not depend on the hook.
    HeadlessUserInterface::ProcessMessages(mode);
    if (onPump) onPump();
  }
};

// Builds a well-formed OK answer. The first argument lands inside the header after the status, the
// second after the closed header, where a file list belongs. Nothing is escaped, so callers pass
// finished XML.
std::string Ok(const std::string& header = "", const std::string& files = "") {
  return "<quorvane_response>\r\n<header>\r\n<status>OK</status>\r\n" + header +
         "</header>\r\n" + files + "</quorvane_response>\r\n";
}

// One entry of a listing. The size is the number of bytes the download should bring, and 0
// switches that check off.
struct FileSpec {
  std::string name, url;
  long size = 0;
  bool encrypted = false;
};

// The count comes from the vector, so it always agrees with the entries, and an empty vector gives
// numfiles 0. A test that needs a wrong count or a broken entry has to write its XML by hand.
// Names and addresses go in unescaped.
std::string FileList(const std::vector<FileSpec>& files) {
  std::string out = "<files>\r\n<numfiles>" + std::to_string(files.size()) + "</numfiles>\r\n";
  for (const auto& f : files)
    out += "<FILE><filename>" + f.name + "</filename><url>" + f.url + "</url><size>" +
           std::to_string(f.size) + "</size><encrypted>" + (f.encrypted ? "TRUE" : "FALSE") +
           "</encrypted></FILE>\r\n";
  return out + "</files>\r\n";
}

// Turns a failure into text that can be compared with the expected message. Only EQorvError is
// caught; any other exception type leaves the function, which is why the cancel tests use
// EXPECT_THROW with EAbort instead.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EQorvError& e) {
    return e.what();
  }
  // Must differ from an empty string, because an error with an empty message is itself an expected
  // result in the response cases.
  return "(no error)";
}

// One host process serves a whole suite, while the client, the user interface and the target
// folder are new for each test. GoogleTest runs the suite set-up again for every suite derived
// from this fixture, so each of those gets its own host through the same static members. Answers
// and hosted files stay in place between the tests of a suite, so a test writes what it needs
// before it asks for it.
class HostTransport : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    root_ = std::make_unique<TempDir>();
    // Written before the host starts, since its path is passed on the host's command line. It sits
    // beside the host's folder, not inside it.
    settingsFile_ = root_->Write("installation.ini",
                                 std::string("[secrets]\nDownloadKey=") + kKeyHex + "\n");
    ::chmod(settingsFile_.c_str(), 0600);
    host_ = std::make_unique<DevHostProcess>(root_->Path() + "host/",
                                             std::vector<std::string>{"--settings", settingsFile_});
  }
  static void TearDownTestSuite() {
    // The host goes before root_, because its working folder lies inside that temporary directory.
    host_.reset();
    root_.reset();
  }

  void SetUp() override {
    InstallationSettings settings;
    settings.caFile = host_->caFile();
    settings.downloadKey = kKeyHex;
    // In place before the client makes its first request. A test may replace the installation
    // later, and the next request of the existing client then uses the new one, as the certificate
    // test shows.
    SetInstallation(settings);
    auto ui = std::make_unique<ScriptedUserInterface>();
    // The raw pointer is taken before ownership moves away. It lets a test set onPump or read
    // pumps, and it is valid only while this interface stays installed.
    ui_ = ui.get();
    previousUI_ = InstallUserInterface(std::move(ui));
    // The host is shared, so the log of earlier tests has to go for Gets() to count this test's
    // downloads alone. Removing a file that does not exist is no error here.
    std::filesystem::remove(host_->root() + "requests/gets.log");
    // Constructing a client also clears a pending host cancel, so a cancel requested by one test
    // does not reach the next.
    client_ = std::make_unique<THTTPClient>();
    client_->hostURL = host_->url();
  }
  void TearDown() override {
    // The client goes first, while the interface and settings it worked with are still installed.
    client_.reset();
    // Puts the earlier interface back. The scripted one handed back in exchange is dropped, so ui_
    // must not be used after this.
    InstallUserInterface(std::move(previousUI_));
    SetInstallation(InstallationSettings{});
    SetDebugLogging(false);
  }

  // The host looks an answer up by request name: a request "Ping" is answered from
  // responses/Ping.xml. Writing the same name again replaces the answer.
  static void Respond(const std::string& request, const std::string& body) {
    WriteWholeFile(host_->root() + "responses/" + request + ".xml", body);
  }
  static void HostFile(const std::string& name, const std::string& bytes) {
    WriteWholeFile(host_->root() + "files/" + name, bytes);
  }
  // The kind selects how the host serves a stored file, for example as it is with "files",
  // encrypted with "encrypted" or cut short with "truncated". The name is not escaped, which the
  // test with a blank in the address relies on.
  static std::string FileURL(const std::string& kind, const std::string& name) {
    return host_->url() + "/" + kind + "/" + name;
  }
  // The body of the last request the host received.
  static std::string LastRequestBody() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(host_->root() + "requests"))
      if (e.path().extension() == ".txt") names.push_back(e.path().string());
    // Directory iteration has no defined order, so the names are sorted and the greatest is taken
    // as the newest. This holds as long as the host names its request files in ascending order.
    std::sort(names.begin(), names.end());
    return names.empty() ? std::string() : ReadWholeFile(names.back());
  }
  // One line per download the host served: target, If-Modified-Since, Accept-Encoding.
  static std::vector<std::vector<std::string>> Gets() {
    std::vector<std::vector<std::string>> lines;
    // Before the first download there may be no log yet. That has to read as no lines, because
    // tests check for an empty result and the cancel hook polls this while waiting.
    std::istringstream in(ReadWholeFile(host_->root() + "requests/gets.log"));
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> fields;
      std::istringstream fs(line);
      for (std::string f; std::getline(fs, f, '\t');) fields.push_back(f);
      // getline yields no field after a final tab, so a line whose Accept-Encoding is empty splits
      // into two fields. Padding to three makes index 2 valid and gives "" there.
      fields.resize(3);
      lines.push_back(fields);
    }
    return lines;
  }
  // Sends a request whose answer lists the files.
  void SendListing(const std::string& name, const std::vector<FileSpec>& files) {
    Respond(name, Ok("", FileList(files)));
    client_->Request().request = name;
    // The parsed listing stays in the client's response, and a following GetFiles works from it.
    // The call must therefore come after this one on the same client.
    client_->SendRequest(10);
  }

  static std::unique_ptr<TempDir> root_;
  static std::string settingsFile_;
  static std::unique_ptr<DevHostProcess> host_;
  ScriptedUserInterface* ui_ = nullptr;
  std::unique_ptr<UserInterface> previousUI_;
  std::unique_ptr<THTTPClient> client_;
  // Declared per test, so a file found here was put there by the test itself or by its GetFiles
  // call.
  TempDir target_;
};

std::unique_ptr<TempDir> HostTransport::root_;
std::string HostTransport::settingsFile_;
std::unique_ptr<DevHostProcess> HostTransport::host_;

TEST_F(HostTransport, ExactBytesOfARequestWithNothingFilled) {
  // The host has no answer for a request without a name; the bytes it received are what counts.
  std::string error = ErrorOf([&] { client_->SendRequest(10); });
  EXPECT_EQ(error, "Unknown request");
  // Compared byte for byte, so element order, letter case and CRLF all count. An empty request and
  // errstr are still sent, as are zero numbers and FALSE flags, whereas the unset String fields do
  // not appear.
  const std::string expected =
      "<quorvane_request>\r\n<header>\r\n<request></request>\r\n<errstr></errstr>\r\n"
      "<direction>F</direction>\r\n<filesize>0</filesize>\r\n<filecrc>0</filecrc>\r\n"
      "<hosturl>" + host_->url() + "</hosturl>\r\n"
      "<numreports>20</numreports>\r\n<maxrecords>20</maxrecords>\r\n"
      "<nocheckout>FALSE</nocheckout>\r\n<sonavelhost>FALSE</sonavelhost>\r\n"
      "<encrypted>FALSE</encrypted>\r\n<ReportVersion>0</ReportVersion>\r\n"
      "<boolean1>FALSE</boolean1>\r\n<boolean2>FALSE</boolean2>\r\n"
      "<boolean3>FALSE</boolean3>\r\n<boolean4>FALSE</boolean4>\r\n"
      "<boolean5>FALSE</boolean5>\r\n</header>\r\n</quorvane_request>\r\n";
  EXPECT_EQ(LastRequestBody(), expected);
}

TEST_F(HostTransport, BlankValueOmittedAndAmpersandEscaped) {
  Respond("Values", Ok("<string1>done</string1>"));
  client_->Request().request = "Values";
  client_->Request().String1 = "R&D";
  // Blanks alone count as no value: the element is left out altogether rather than sent with three
  // spaces.
  client_->Request().String2 = "   ";
  client_->SendRequest(10);
  EXPECT_EQ(client_->Response().string1, "done");
  const std::string body = LastRequestBody();
  EXPECT_NE(body.find("<String1>R&amp;D</String1>\r\n"), std::string::npos);
  EXPECT_EQ(body.find("<String2>"), std::string::npos);
}

class HostURLForms : public HostTransport, public ::testing::WithParamInterface<const char*> {};

TEST_P(HostURLForms, OneSlashBeforeTheRequestPath) {
  Respond("Ping", Ok("<string1>pong</string1>"));
  // With "/" the address already ends in a slash, and the client must not add a second one before
  // the request path. The answer "pong" shows the path was recognised. The hosturl element still
  // carries the address exactly as it was set.
  client_->hostURL = host_->url() + GetParam();
  client_->Request().request = "Ping";
  client_->SendRequest(10);
  EXPECT_EQ(client_->Response().string1, "pong");
  EXPECT_NE(LastRequestBody().find("<hosturl>" + client_->hostURL + "</hosturl>"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Forms, HostURLForms, ::testing::Values("", "/"));

// The name serves as request name, answer file name and test name suffix, so it must be unique and
// made of characters GoogleTest accepts in a test name.
struct ResponseCase {
  const char* name;
  std::string body;
  std::string message;
};

class ResponseFailures : public HostTransport,
                         public ::testing::WithParamInterface<ResponseCase> {};

TEST_P(ResponseFailures, RaiseTheirMessage) {
  Respond(GetParam().name, GetParam().body);
  client_->Request().request = GetParam().name;
  EXPECT_EQ(ErrorOf([&] { client_->SendRequest(10); }), GetParam().message);
}

// The cases pin down that the status is matched without regard to case, that an error flag without
// a message still raises, that a closing header tag ahead of the opening one counts as no header,
// and that a list entry other than FILE is rejected by name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResponseFailures,
    ::testing::Values(
        ResponseCase{"StatusError",
                     "<header><status>eRRor</status><errormsg>No such user</errormsg></header>",
                     "No such user"},
        ResponseCase{"ErrorWithoutMessage", "<header><error>TRUE</error></header>", ""},
        ResponseCase{"HeaderClosedFirst", "</header><header><status>OK</status></header>",
                     "Response HEADER tag not found"},
        ResponseCase{"NoHeader", "<quorvane_response>hello</quorvane_response>",
                     "Response HEADER tag not found"},
        ResponseCase{"EmptyBody", "", "No response received in ProcessResponse"},
        ResponseCase{"OtherTagInList",
                     "<header><status>OK</status></header><files><numfiles>1</numfiles><DIR></DIR>"
                     "</files>",
                     "Invalid tag found: DIR"}),
    [](const auto& info) { return std::string(info.param.name); });

// The answer carries an error and a file list together. The error wins: SendRequest raises its
// message and the listed file is not fetched.
TEST_F(HostTransport, HostErrorDownloadsNothing) {
  HostFile("never.txt", "x");
  Respond("Refused", "<header><error>TRUE</error><errormsg>Locked</errormsg></header>" +
                         FileList({{"never.txt", FileURL("files", "never.txt")}}));
  client_->Request().request = "Refused";
  EXPECT_EQ(ErrorOf([&] { client_->SendRequest(10); }), "Locked");
  EXPECT_TRUE(Gets().empty());
}

TEST_F(HostTransport, NoFilesElement) {
  SendListing("NoFiles", {});
  // This answer has no files element at all, unlike the empty list before it. It reads as zero
  // files, and GetFiles then returns without contacting the host.
  Respond("NoFiles2", Ok("<string2>x</string2>"));
  client_->Request().request = "NoFiles2";
  client_->SendRequest(10);
  EXPECT_EQ(client_->Response().numfiles, 0);
  client_->GetFiles(target_.Path(), 10);
  EXPECT_TRUE(Gets().empty());
}

TEST_F(HostTransport, MalformedSecondEntry) {
  HostFile("one.txt", "1");
  Respond("Malformed", Ok("", "<files><numfiles>3</numfiles><FILE><filename>one.txt</filename>"
                              "<url>" + FileURL("files", "one.txt") + "</url></FILE>"
                              "<FILE><filename>two</filename><B></FILE></files>"));
  client_->Request().request = "Malformed";
  client_->SendRequest(10);
  // File() counts from 1. The unclosed B element spoils only the second entry; the first stays
  // usable, and the request itself does not fail although numfiles promises three.
  EXPECT_TRUE(client_->Response().File(1).present);
  EXPECT_FALSE(client_->Response().File(2).present);
  // The empty second entry cannot name a file in the folder: the call ends there, after the
  // first file, and the third is never asked for.
  EXPECT_EQ(ErrorOf([&] { client_->GetFiles(target_.Path(), 10); }),
            "GetFiles: Invalid file name from the host: \"\"");
  EXPECT_EQ(Gets().size(), 1u);
  EXPECT_EQ(ReadWholeFile(target_.File("one.txt")), "1");
}

TEST_F(HostTransport, PlainDownloadWithTheFixedHeaderAndQuestionMark) {
  HostFile("plain.ini", "[a]\r\nb=c\r\n");
  // The listed size is exact: 3 + 2 + 3 + 2 = 10 bytes, counting both CRLF pairs.
  SendListing("Plain", {{"plain.ini", FileURL("files", "plain.ini"), 10}});
  // The folder does not exist yet, lacks its final slash and ends in blanks. GetFiles has to trim
  // it, create both levels and add the separator for the file to land in sub/dir/.
  client_->GetFiles(target_.Path() + "sub/dir  ", 10);
  EXPECT_EQ(ReadWholeFile(target_.File("sub/dir/plain.ini")), "[a]\r\nb=c\r\n");
  auto gets = Gets();
  ASSERT_EQ(gets.size(), 1u);
  // The client appends the question mark to the address; the listing does not contain it.
  EXPECT_EQ(gets[0][0], "/files/plain.ini?");
  EXPECT_EQ(gets[0][1], "Sat, 29 Oct 1994 12:00:00 GMT");
  EXPECT_EQ(gets[0][2], "");
  EXPECT_GT(ui_->pumps, 0);
}

TEST_F(HostTransport, CompressionOnlyWhenAllowed) {
  HostFile("c.txt", std::string(100000, 'c'));
  // The listed size is that of the uncompressed text, so the size check has to hold for the
  // decoded bytes, not for what a compressed transfer carries.
  SendListing("Compressed", {{"c.txt", FileURL("files", "c.txt"), 100000}});
  client_->allowCompression = true;
  client_->GetFiles(target_.Path(), 10);
  EXPECT_EQ(ReadWholeFile(target_.File("c.txt")), std::string(100000, 'c'));
  auto gets = Gets();
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_NE(gets[0][2].find("gzip"), std::string::npos);
}

TEST_F(HostTransport, SizeZeroAcceptedAtAnySize) {
  HostFile("any.bin", "12345");
  // Five bytes arrive against a listed 0, which means that no size was promised.
  SendListing("AnySize", {{"any.bin", FileURL("files", "any.bin"), 0}});
  client_->GetFiles(target_.Path(), 10);
  EXPECT_EQ(ReadWholeFile(target_.File("any.bin")), "12345");
}

// No body bytes arrive, so a file created only on the first piece of data would be missing here.
TEST_F(HostTransport, EmptyDownloadLandsAsAnEmptyFile) {
  HostFile("empty.txt", "");
  SendListing("EmptyFile", {{"empty.txt", FileURL("files", "empty.txt"), 0}});
  client_->GetFiles(target_.Path(), 10);
  EXPECT_TRUE(FileExists(target_.File("empty.txt")));
}

TEST_F(HostTransport, SizeMismatchRaisesAndLeavesNoFile) {
  HostFile("size.bin", "12345");
  // One more than the five bytes hosted. The transfer itself succeeds, so the size check alone
  // must raise the error and see that no file remains.
  SendListing("Mismatch", {{"size.bin", FileURL("files", "size.bin"), 6}});
  EXPECT_EQ(ErrorOf([&] { client_->GetFiles(target_.Path(), 10); }),
            "GetFiles: Filesize mismatch on file: " + target_.File("size.bin"));
  EXPECT_FALSE(FileExists(target_.File("size.bin")));
}

TEST_F(HostTransport, EncryptedDownloadEndsDecryptedUnderItsName) {
  const std::string plain = "[settings]\r\nsecret=1\r\n";
  HostFile("site.ini", plain);
  // The cipher pads to whole blocks of 8 and always adds at least one byte. The 22 bytes here give
  // (22 / 8 + 1) * 8 = 24, and a text of 16 would also give 24. The listing states this encrypted
  // size, so it is compared with the bytes received and not with the decrypted file.
  long encryptedSize = static_cast<long>((plain.size() / 8 + 1) * 8);
  // An existing file of that name must be replaced by the decrypted text, and the .$$$ file must
  // not remain beside it.
  WriteWholeFile(target_.File("site.ini"), "older copy");
  SendListing("Encrypted", {{"site.ini", FileURL("encrypted", "site.ini"), encryptedSize, true}});
  client_->GetFiles(target_.Path(), 10);
  EXPECT_EQ(ReadWholeFile(target_.File("site.ini")), plain);
  EXPECT_FALSE(FileExists(target_.File("site.ini.$$$")));
}

TEST_F(HostTransport, UndecipherableDownloadLeavesNothing) {
  HostFile("bad.enc", "1234567");  // served as it is: too short for the encrypted layout
  // The size 7 is correct, so the size check passes and the failure comes from the decryption
  // step.
  SendListing("BadCipher", {{"bad.enc", FileURL("files", "bad.enc"), 7, true}});
  EXPECT_EQ(ErrorOf([&] { client_->GetFiles(target_.Path(), 10); }),
            "Decryption error- Invalid file format");
  EXPECT_FALSE(FileExists(target_.File("bad.enc")));
  EXPECT_FALSE(FileExists(target_.File("bad.enc.$$$")));
}

TEST_F(HostTransport, ZippedDownloadArrivesAsAnArchive) {
  HostFile("pack.txt", "packed");
  SendListing("Zipped", {{"pack.zip", FileURL("zipped", "pack.txt"), 0}});
  client_->GetFiles(target_.Path(), 10);
  // These four bytes open a ZIP archive. GetFiles stores the archive as received and does not
  // unpack it.
  EXPECT_EQ(ReadWholeFile(target_.File("pack.zip")).substr(0, 4), std::string("PK\3\4"));
}

// GetFiles works through the list in order and stops at the first failure. Files already finished
// stay, the failed one leaves nothing, and later ones are not requested, hence two log lines and
// not three.
TEST_F(HostTransport, SecondOfThreeFails) {
  HostFile("first.txt", "1");
  HostFile("third.txt", "3");
  const std::string missing = FileURL("files", "missing.txt");
  SendListing("Three", {{"first.txt", FileURL("files", "first.txt"), 1},
                        {"second.txt", missing, 1},
                        {"third.txt", FileURL("files", "third.txt"), 1}});
  EXPECT_EQ(ErrorOf([&] { client_->GetFiles(target_.Path(), 10); }),
            "HTTP error 404 Not Found  (" + missing + ")");
  EXPECT_EQ(ReadWholeFile(target_.File("first.txt")), "1");
  EXPECT_FALSE(FileExists(target_.File("second.txt")));
  EXPECT_FALSE(FileExists(target_.File("third.txt")));
  auto gets = Gets();
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_EQ(gets[1][0], "/files/missing.txt?");
}

TEST_F(HostTransport, DownloadStoppingHalfwayLeavesNoFile) {
  HostFile("half.bin", std::string(3u << 20, 'h'));
  const std::string url = FileURL("truncated", "half.bin");
  SendListing("Half", {{"half.bin", url, 3 << 20}});
  std::string error = ErrorOf([&] { client_->GetFiles(target_.Path(), 10); });
  // Only the address part is compared, since the text before it depends on how the transfer broke
  // off. The same goes for the timeout test.
  EXPECT_NE(error.find("  (" + url + ")"), std::string::npos) << error;
  EXPECT_FALSE(FileExists(target_.File("half.bin")));
}

TEST_F(HostTransport, TimeoutLeavesNoFile) {
  const std::string url = host_->url() + "/slow/4";
  SendListing("Slow", {{"slow.bin", url, 0}});
  // The timeout of 1 is shorter than the delay asked of the host by /slow/4, so the call has to
  // give up on its own.
  std::string error = ErrorOf([&] { client_->GetFiles(target_.Path(), 1); });
  EXPECT_NE(error.find("  (" + url + ")"), std::string::npos) << error;
  EXPECT_FALSE(FileExists(target_.File("slow.bin")));
}

TEST_F(HostTransport, CancelDuringADownloadEndsSilently) {
  HostFile("big.bin", std::string(16u << 20, 'b'));
  // The 16 MiB size keeps the transfer going long enough for a pump to come while it is under way.
  // The second entry shows that the cancel ends the whole list, not just the current file.
  SendListing("CancelGet", {{"big.bin", FileURL("files", "big.bin"), 16 << 20},
                            {"after.bin", FileURL("files", "big.bin"), 16 << 20}});
  // Cancelled once the host has the first download's request: a cancel before it would end
  // the listing before any download and prove nothing about one under way.
  ui_->onPump = [] {
    if (!Gets().empty()) RequestHostCancel();
  };
  EXPECT_THROW(client_->GetFiles(target_.Path(), 10), EAbort);
  EXPECT_TRUE(client_->Cancelled());
  EXPECT_FALSE(FileExists(target_.File("big.bin")));
  EXPECT_EQ(Gets().size(), 1u);
}

TEST_F(HostTransport, CancelDuringARequestEndsSilently) {
  // This cancel goes through the client's own Cancel(), not through the host-wide request used for
  // the download.
  Respond("CancelPost", Ok("<string1>" + std::string(1u << 20, 'x') + "</string1>"));
  client_->Request().request = "CancelPost";
  THTTPClient* client = client_.get();
  ui_->onPump = [client] { client->Cancel(); };
  EXPECT_THROW(client_->SendRequest(10), EAbort);
  // The hook would otherwise cancel the second request as well, and that request must succeed on
  // the same client to show that the cancelled state does not stick.
  ui_->onPump = nullptr;
  // A new request starts afresh.
  client_->SendRequest(10);
  EXPECT_EQ(client_->Response().string1.size(), 1u << 20);
}

TEST_F(HostTransport, CancelRequestIsClearedByANewClient) {
  RequestHostCancel();
  THTTPClient fresh;
  EXPECT_FALSE(HostCancelRequested());
}

class BadFileNames : public HostTransport, public ::testing::WithParamInterface<const char*> {};

TEST_P(BadFileNames, AreRefusedBeforeTheyAreUsed) {
  HostFile("ok.txt", "ok");
  // The bad name stands between two good ones, so the test sees both that work before it is kept
  // and that nothing after it is fetched.
  SendListing("BadName", {{"ok.txt", FileURL("files", "ok.txt"), 2},
                          {GetParam(), FileURL("files", "ok.txt"), 2},
                          {"late.txt", FileURL("files", "ok.txt"), 2}});
  // A folder one level down gives "../escaped.txt" a place to land inside target_, where the test
  // can look for it.
  const std::string folder = target_.Path() + "inner/";
  std::string error = ErrorOf([&] { client_->GetFiles(folder, 10); });
  EXPECT_EQ(error, std::string("GetFiles: Invalid file name from the host: \"") + GetParam() + "\"");
  EXPECT_EQ(Gets().size(), 1u);  // the first file only
  EXPECT_TRUE(FileExists(folder + "ok.txt"));
  EXPECT_FALSE(FileExists(folder + "late.txt"));
  EXPECT_FALSE(FileExists(target_.File("escaped.txt")));
  EXPECT_FALSE(FileExists("/tmp/abs.txt"));
}

INSTANTIATE_TEST_SUITE_P(Names, BadFileNames,
                         ::testing::Values("../escaped.txt", "sub/x.txt", "", "..", "a\\b.txt",
                                           "*", "x?.txt", "/tmp/abs.txt"));

TEST_F(HostTransport, DownloadAddressWithABlankIsFetched) {
  HostFile("with blank.txt", "b");
  SendListing("Blank", {{"blank.txt", FileURL("files", "with blank.txt"), 1}});
  client_->GetFiles(target_.Path(), 10);
  EXPECT_EQ(ReadWholeFile(target_.File("blank.txt")), "b");
}

TEST_F(HostTransport, PlainHttpAddressIsRefusedWithItsReason) {
  client_->hostURL = "http://127.0.0.1:9/";
  client_->Request().request = "Ping";
  // The message quotes the joined address, with a single slash before the request path although
  // hostURL already ends in one.
  EXPECT_EQ(ErrorOf([&] { client_->SendRequest(10); }),
            "SendRequest Failed. Error=The host address must begin with https:// - "
            "http://127.0.0.1:9/ztwebsvr.dll/request");
}

TEST_F(HostTransport, NonSuccessStatusOfThePost) {
  // The section is named after the request and makes the host answer that request with status 404
  // instead of a response file.
  WriteWholeFile(host_->root() + "behaviour.ini", "[Missing]\nForm=http:404\n");
  client_->Request().request = "Missing";
  EXPECT_EQ(ErrorOf([&] { client_->SendRequest(10); }),
            "SendRequest Failed. Error=HTTP error 404 Not Found");
  // The host is shared by the suite, so the rule must not stay behind. EXPECT_EQ carries on after
  // a mismatch, so this line is reached in that case too.
  std::filesystem::remove(host_->root() + "behaviour.ini");
}

TEST_F(HostTransport, OversizedResponseIsRefused) {
  // The limit is 8 << 20 = 8388608 bytes, and 9 << 20 = 9437184 bytes of text alone exceed it.
  Respond("Huge", Ok("<string1>" + std::string(9u << 20, 'h') + "</string1>"));
  client_->Request().request = "Huge";
  EXPECT_EQ(ErrorOf([&] { client_->SendRequest(10); }),
            "SendRequest Failed. Error=The response is larger than 8388608 bytes");
}

TEST_F(HostTransport, CertificateRefusedWithoutItsAuthority) {
  Respond("Ping", Ok());
  client_->Request().request = "Ping";
  // Clears the authority file set in SetUp. The client already exists, so this works only because
  // the settings are looked up for each request.
  SetInstallation(InstallationSettings{});
  std::string error = ErrorOf([&] { client_->SendRequest(10); });
  // rfind with position 0 can match only at the start, so this checks the prefix. The rest of the
  // wording is tested only for the word "certificate".
  EXPECT_EQ(error.rfind("SendRequest Failed. Error=", 0), 0u) << error;
  EXPECT_NE(error.find("certificate"), std::string::npos) << error;

  // Another authority is no better than none.
  TempDir otherRoot;
  { DevHostProcess other(otherRoot.Path()); }
  InstallationSettings settings;
  // The second host ran just long enough to create its own authority. The file outlives it in
  // otherRoot and is valid, but it did not sign the certificate of the host being contacted.
  settings.caFile = otherRoot.File("devhost-ca.pem");
  SetInstallation(settings);
  error = ErrorOf([&] { client_->SendRequest(10); });
  EXPECT_NE(error.find("certificate"), std::string::npos) << error;
}

TEST_F(HostTransport, TraceLinesWhileDebugging) {
  TempDir logs;
  SetTraceFileName(logs.File("debug.log"));
  SetDebugLogging(true);
  HostFile("t.txt", "t");
  HostFile("none.txt", "");
  SendListing("Traced", {{"t.txt", FileURL("files", "t.txt"), 1}, {"none.txt", FileURL("files", "none.txt"), 0}});
  client_->GetFiles(target_.Path(), 10);
  const std::string log = ReadWholeFile(logs.File("debug.log"));
  // Each of the three exchanges starts and ends once, an empty body included.
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("httpclient: StartTransfer: Direction: 1"), 3u);
  EXPECT_EQ(count("httpclient: EndTransfer: Direction: 1"), 3u);
  // A braced list in a range-for needs one element type, so the plain literals are wrapped in
  // std::string to match the concatenated ones.
  for (const std::string& line :
       {"httpclient: SendRequest: URL: " + host_->url() + "/ztwebsvr.dll/request",
        std::string("httpclient: Status: 200 OK"), std::string("httpclient: ProcessResponse: Start"),
        std::string("httpclient: ProcessResponse: DataIn=<quorvane_response>"),
        std::string("httpclient: Transfer event: Direction: 1"),
        "httpclient: GetFiles: Get URL: " + FileURL("files", "t.txt"),
        "httpclient: GetFiles: Received file: " + target_.File("t.txt")})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

// A host that sends its answer in small pieces some time apart.
TEST(HostTransportChunks, BodyInSeveralPiecesIsCollectedWhole) {
  // Declared ahead of the host so that it is destroyed after it. This test does not use the
  // fixture, because it needs a host started with its own options.
  TempDir root, logs;
  DevHostProcess host(root.Path(), {"--chunk", "40"});
  InstallationSettings settings;
  settings.caFile = host.caFile();
  SetInstallation(settings);
  SetTraceFileName(logs.File("debug.log"));
  SetDebugLogging(true);
  WriteWholeFile(root.File("responses/Pieces.xml"),
                 Ok("<string1>" + std::string(300, 'p') + "</string1><string2>end</string2>"));
  THTTPClient client;
  client.hostURL = host.url();
  client.Request().request = "Pieces";
  client.SendRequest(10);
  // There is no TearDown here, so the global logging and installation settings are put back by
  // hand, before the checks.
  SetDebugLogging(false);
  SetInstallation(InstallationSettings{});
  EXPECT_EQ(client.Response().string1, std::string(300, 'p'));
  EXPECT_EQ(client.Response().string2, "end");
  const std::string log = ReadWholeFile(logs.File("debug.log"));
  std::size_t events = 0;
  // Stepping pos past each hit makes the next search find the following event instead of the same
  // one.
  for (std::size_t pos = 0; (pos = log.find("Transfer event: Direction: 1", pos)) != std::string::npos; ++pos)
    ++events;
  // At 40 bytes a piece, the 300 characters alone need at least 8 pieces. Pieces may be joined on
  // the way, so the test asks for only three events, enough to show that the body did not come at
  // once.
  EXPECT_GE(events, 3u);
}

}  // namespace
