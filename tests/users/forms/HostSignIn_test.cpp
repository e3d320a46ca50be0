// The sign-in against the development host on loopback: the user's records re-read from the host
// through ExecuteSQL (values written as SQL literals), the login window's OK through the host's
// Login, and the password window's change sent to the host.
#include "tests/host/TestHost.h"
#include "tests/ui/FormsTestSupport.h"
#include "tests/users/UserTestSupport.h"

#include "platform/Ini.h"
#include "users/forms/FormLogin.h"
#include "users/forms/FormPasswordChg.h"

#include <QMessageBox>
#include <QTest>

#include <algorithm>

using namespace usertest;
namespace fs = std::filesystem;

namespace {

constexpr const char* kScrambleKey = "0123456789abcdef";  // as the user tables' installation

// The record as the host answers it: one export block of a table of that class.
template <class Table>
std::string ExportBlock(const Fields& fields) {
  TempDir scratch;
  Table table;
  table.Open(0, scratch.Path());
  table.AppendRec();
  table.InitLogicalFields();
  for (const auto& [name, value] : fields) table.sStr(name, value);
  table.PostRec();
  std::vector<std::string> lines;
  table.ExportRecToStringList(lines);
  table.CloseTable();
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The text of the message box that opens next, which is then closed.
class MessageAnswer {
public:
  MessageAnswer()
      : answer_([this](QWidget& modal) {
          if (auto* box = qobject_cast<QMessageBox*>(&modal)) text_ = box->text().toStdString();
          else text_ = std::string("<not a message box: ") + modal.metaObject()->className() + ">";
          modal.close();
        }) {}
  const std::string& Text() const { return text_; }

private:
  std::string text_;
  ModalAnswer answer_;
};

class HostSignIn : public UserTables {
protected:
  static void SetUpTestSuite() { host_ = std::make_unique<TestHost>(HostSecrets{kScrambleKey, "", "", ""}); }
  static void TearDownTestSuite() { host_.reset(); }

  void SetUp() override {
    UserTables::SetUp();
    InstallationSettings s = Installation();
    s.caFile = host_->Installation().caFile;
    SetInstallation(s);
    InstallQtUserInterface();
    InstallUserWindows();
    host_->Reset();
    gHostURL = host_->Url() + "/";
    gSource = "3";
  }
  void TearDown() override {
    UserTables::TearDown();
  }

  static std::string Root() { return host_->Root(); }
  // The host's user: its login ID section in users.ini.
  static void HostUser(const std::string& loginID, const std::string& password) {
    host_->AddUser(loginID, password, loginID);
  }
  // The host answers this SQL text with these records.
  static void HostAnswer(const std::string& name, const std::string& sql, const std::string& records) {
    WriteWholeFile(Root() + "sql/" + name + ".sql", sql);
    WriteWholeFile(Root() + "sql/" + name + ".exp", records);
  }
  static std::vector<std::string> Requests() { return host_->RequestBodies(); }
  static bool Sent(const std::string& part) {
    for (const std::string& body : Requests())
      if (body.find(part) != std::string::npos) return true;
    return false;
  }
  // Whatever a sync leaves in the temporary folder.
  static std::vector<std::string> TempEntries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(gTemp_Path)) names.push_back(e.path().filename().string());
    return names;
  }

  static std::unique_ptr<TestHost> host_;
};

std::unique_ptr<TestHost> HostSignIn::host_;

// O'BRIEN changed his password at another workstation and his group's rules changed too: the
// local records are replaced by the host's, asked for with every value as an SQL literal.
TEST_F(HostSignIn, ANewerPasswordOnTheHostIsFetchedWithTheValuesAsSqlLiterals) {
  AddGroup("O'STAFF", {{"MaxAttempt", "3"}});
  AddUser("O'BRIEN", "old-pass", {{"usergrp", "O'STAFF"}, {"name", "O'BRIEN, OLD"}});
  HostUser("O'BRIEN", "New-pass7");
  HostAnswer("user", "SELECT * FROM Users WHERE Scribe = 'O''BRIEN'",
             ExportBlock<Users_Table>({{"scribe", "O'BRIEN"}, {"loginid", "O'BRIEN"}, {"usergrp", "O'STAFF"},
                                       {"password", ScrambleText("New-pass7")}, {"name", "O'BRIEN, PAT"}}));
  HostAnswer("group", "SELECT * FROM UserGrp WHERE Name = 'O''STAFF' AND Domain IS NULL",
             ExportBlock<UserGrp_Table>({{"name", "O'STAFF"}, {"MaxAttempt", "5"}, {"desc", "FROM THE HOST"}}));

  User().ValidateLoginID("", "", "O'BRIEN");
  EXPECT_TRUE(VerifyPassword("New-pass7"));
  EXPECT_EQ(Stored("O'BRIEN", "name"), "O'BRIEN, PAT");
  EXPECT_EQ(ScrambleText(Stored("O'BRIEN", "password")), "New-pass7");
  EXPECT_EQ(User().UserGrpTable().vStr("desc"), "FROM THE HOST");
  EXPECT_EQ(User().UserGrpTable().vInt("MaxAttempt"), 5);
  EXPECT_TRUE(Sent("<sql>SELECT * FROM Users WHERE Scribe = &apos;O&apos;&apos;BRIEN&apos;</sql>"));
  EXPECT_TRUE(Sent("<sql>SELECT * FROM UserGrp WHERE Name = &apos;O&apos;&apos;STAFF&apos; AND Domain IS NULL</sql>"));
  EXPECT_TRUE(Sent("<maxrecords>1</maxrecords>"));
  // The private copies that took the host's answers are gone.
  EXPECT_EQ(TempEntries(), std::vector<std::string>{}) << TempEntries().front();
}

TEST_F(HostSignIn, AGroupOfADomainIsAskedForByItsDomain) {
  AddGroup("STAFF", {{"domain", "Q'S"}});
  AddUser("JDOE", "old-pass", {{"Domain", "Q'S"}});
  HostUser("JDOE", "New-pass7");
  HostAnswer("user", "SELECT * FROM Users WHERE Scribe = 'JDOE'",
             ExportBlock<Users_Table>({{"scribe", "JDOE"}, {"loginid", "JDOE"}, {"usergrp", "STAFF"},
                                       {"Domain", "Q'S"}, {"password", ScrambleText("New-pass7")}}));
  HostAnswer("group", "SELECT * FROM UserGrp WHERE Name = 'STAFF' AND Domain = 'Q''S'",
             ExportBlock<UserGrp_Table>({{"name", "STAFF"}, {"domain", "Q'S"}, {"desc", "HOST"}}));
  User().ValidateLoginID("Q'S", "", "JDOE");
  EXPECT_TRUE(VerifyPassword("New-pass7"));
  EXPECT_TRUE(Sent("<sql>SELECT * FROM UserGrp WHERE Name = &apos;STAFF&apos; AND Domain = &apos;Q&apos;&apos;S&apos;</sql>"));
  EXPECT_EQ(User().UserGrpTable().vStr("desc"), "HOST");
  EXPECT_EQ(TempEntries(), std::vector<std::string>{});
}

// A wrong password: the host does not hand out the records to someone who cannot say who he is;
// the local records stay and answer, and nothing is left behind.
TEST_F(HostSignIn, AWrongPasswordGetsNothingFromTheHostAndKeepsTheLocalRecords) {
  AddGroup("STAFF");
  AddUser("JDOE", "old-pass", {{"name", "DOE, LOCAL"}});
  HostUser("JDOE", "New-pass7");
  HostAnswer("user", "SELECT * FROM Users WHERE Scribe = 'JDOE'",
             ExportBlock<Users_Table>({{"scribe", "JDOE"}, {"loginid", "JDOE"}, {"usergrp", "STAFF"},
                                       {"password", ScrambleText("New-pass7")}, {"name", "DOE, HOST"}}));
  User().ValidateLoginID("", "", "JDOE");
  try {
    VerifyPassword("guess");
    ADD_FAILURE() << "no error";
  } catch (const EQorvError& e) {
    EXPECT_STREQ(e.what(), "Invalid Password");
  }
  EXPECT_TRUE(Sent("<request>ExecuteSQL</request>"));
  EXPECT_EQ(Stored("JDOE", "name"), "DOE, LOCAL");
  EXPECT_EQ(TempEntries(), std::vector<std::string>{});
}

// The window's OK: local checks, then the host's Login with the stored password.
TEST_F(HostSignIn, TheLoginWindowSignsInThroughTheHost) {
  AddGroup("STAFF");
  AddUser("JDOE", "Secret-1", {{"site", "S1"}});
  HostUser("JDOE", "Secret-1");
  TFormLogin form;
  form.show();
  QTest::keyClicks(form.edtLoginID, "jdoe");
  QTest::keyClicks(form.edtPassword, "Secret-1");
  QTest::keyClicks(form.edtSiteCode, "s1");
  QTest::mouseClick(form.btnOk, Qt::LeftButton);
  EXPECT_TRUE(gLoginOK);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(gScribeCode, "JDOE");
  const std::vector<std::string> requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find("<request>Login</request>"), std::string::npos) << requests[0];
  EXPECT_NE(requests[0].find("<loginid>JDOE</loginid>"), std::string::npos) << requests[0];
}

TEST_F(HostSignIn, AHostThatRefusesTheLoginLeavesTheWindowOpen) {
  AddGroup("STAFF");
  AddUser("JDOE", "Secret-1", {{"site", "S1"}});
  HostUser("JDOE", "Another-2");
  TFormLogin form;
  form.show();
  QTest::keyClicks(form.edtLoginID, "jdoe");
  QTest::keyClicks(form.edtPassword, "Secret-1");
  QTest::keyClicks(form.edtSiteCode, "s1");
  {
    MessageAnswer box;
    QTest::mouseClick(form.btnOk, Qt::LeftButton);
    EXPECT_EQ(box.Text(), "Invalid login ID or password");
  }
  EXPECT_FALSE(gLoginOK);
  EXPECT_TRUE(form.isVisible());
}

class HostPasswordChange : public HostSignIn {
protected:
  TUser& MustChange() {
    AddGroup("STAFF", {{"MinPWLen", "6"}});
    AddUser("JDOE", "secret", {{"site", "S1"}, {"ResetPW", "T"}});
    HostUser("JDOE", "secret");
    User().ValidateLoginID("", "S1", "JDOE");
    EXPECT_EQ(User().CheckPassword("secret"), PasswordMustReset);
    return User();
  }
  void Change(TFormPasswordChg& form, const char* newPassword, const std::string& expectedBox) {
    form.show();
    QTest::keyClicks(form.edtOldPassword, "secret");
    QTest::keyClicks(form.edtNewPassword, newPassword);
    QTest::keyClicks(form.edtConfirmPassword, newPassword);
    MessageAnswer box;
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
    EXPECT_EQ(box.Text(), expectedBox);
  }
};

TEST_F(HostPasswordChange, TheNewPasswordReachesTheHostAsTyped) {
  TFormPasswordChg form(MustChange());
  Change(form, "Better7", "Thank you for changing your password");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_TRUE(Sent("<request>ChangePassword</request>"));
  EXPECT_EQ(TIniFile(Root() + "users.ini").ReadString("JDOE", "Password", ""), "Better7");
  EXPECT_EQ(ScrambleText(Stored("JDOE", "password")), "Better7");
}

TEST_F(HostPasswordChange, WithSourceCode1TheHostIsNotTold) {
  gSource = "1";
  TFormPasswordChg form(MustChange());
  Change(form, "Better7", "Thank you for changing your password");
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(TIniFile(Root() + "users.ini").ReadString("JDOE", "Password", ""), "secret");
}

TEST_F(HostPasswordChange, AHostThatFailsIsShownAndTheWindowStaysOpen) {
  host_->Behave("ChangePassword", "Error", "Host busy");
  TFormPasswordChg form(MustChange());
  Change(form, "Better7", "Host busy");
  EXPECT_TRUE(form.isVisible());
  EXPECT_NE(form.result(), QDialog::Accepted);
  EXPECT_EQ(ScrambleText(Stored("JDOE", "password")), "Better7");  // already stored locally
}

}  // namespace
