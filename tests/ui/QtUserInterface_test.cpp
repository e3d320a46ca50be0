// The Qt port: message boxes, confirmation, title, code-page conversion, progress hooks and the
// choice of the unattended port.
#include "log/Reporting.h"
#include "log/TableProgress.h"
#include "platform/CommandLine.h"
#include "tests/support/TempDir.h"
#include "tests/ui/FormsTestSupport.h"
#include "ui/AnsiText.h"
#include "ui/FormSupport.h"
#include "ui/TableProgressView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>
#include <cstdlib>

namespace {

// Checks the Qt port through the functions that the rest of the program calls, and the choice
// between it and the unattended port. Message boxes block their caller, so a test first arms
// AnswerBox, then calls ErrMsg or ConfirmMsg; the box is read into a BoxSeen and clicked from
// inside that call, and the test compares the record afterwards. Titles, code-page conversion and
// progress hooks are tested without a box. Hooks, environment variables, program arguments and the
// trace file name are shared by the whole process, so the tests that change them put them back.
struct BoxSeen {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
};

// Reads the box that is up and presses the button with the given text.
ModalAnswer AnswerBox(BoxSeen& seen, const QString& press, const std::string& screenshot = "") {
  // The button text and picture name are copied because the action runs after this function has
  // returned. The BoxSeen is held by reference, so it must be declared before the answer and
  // outlive it. The ModalAnswer is built straight in the caller's variable; its timer callback
  // holds its address, so it could not be moved.
  return ModalAnswer([&seen, press, screenshot](QWidget& modal) {
    auto* box = qobject_cast<QMessageBox*>(&modal);
    ASSERT_NE(box, nullptr);
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    QAbstractButton* target = nullptr;
    for (QAbstractButton* button : box->buttons()) {
      QString text = button->text();
      // Button texts may carry an ampersand for the shortcut key; without it "&Yes" matches "Yes".
      text.remove(QLatin1Char('&'));
      seen.buttons << text;
      if (text == press) target = button;
    }
    // The picture has to come before the click, which closes the box.
    if (!screenshot.empty()) SaveScreenshot(*box, screenshot);
    // A failed assertion leaves just this action, with the box still up; ModalAnswer then closes
    // it after five seconds, so the test ends.
    ASSERT_NE(target, nullptr) << press.toStdString();
    target->click();
  });
}

struct KindCase {
  int kind;
  QMessageBox::Icon icon;
  const char* title;
};

void PrintTo(const KindCase& c, std::ostream* os) {
  *os << "kind " << c.kind;
}

class MessageKindTest : public QtPortTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(MessageKindTest, BarBecomesALineBreak) {
  BoxSeen seen;
  // One kind is enough for a picture; an empty name means none is saved.
  auto answer = AnswerBox(seen, "OK", GetParam().kind == 1 ? "error-box" : "");
  ErrMsg("Unable to open the table USERS.|Please call support.", GetParam().kind);
  EXPECT_EQ(seen.text, "Unable to open the table USERS.\nPlease call support.");
  EXPECT_EQ(seen.icon, GetParam().icon);
  EXPECT_EQ(seen.title, GetParam().title);
  EXPECT_EQ(seen.buttons, QStringList{"OK"});
}

// Kinds 1 and 2 have an icon and a title of their own. Kinds 4 and 7 both come up without an icon,
// under the application's display name, which QtEnvironment sets.
INSTANTIATE_TEST_SUITE_P(Kinds, MessageKindTest,
                         ::testing::Values(KindCase{1, QMessageBox::Critical, "Error"},
                                           KindCase{2, QMessageBox::Warning, "Warning"},
                                           KindCase{4, QMessageBox::NoIcon, "Quorvane ORVEX"},
                                           KindCase{7, QMessageBox::NoIcon, "Quorvane ORVEX"}));

struct ConfirmCase {
  const char* press;
  bool result;
};

void PrintTo(const ConfirmCase& c, std::ostream* os) {
  *os << c.press;
}

class ConfirmTest : public QtPortTest, public ::testing::WithParamInterface<ConfirmCase> {};

// The buttons are counted and looked up by text, not by position, because Qt orders them by
// platform style.
TEST_P(ConfirmTest, TrueOnlyForYes) {
  BoxSeen seen;
  auto answer = AnswerBox(seen, GetParam().press, GetParam().result ? "confirm-box" : "");
  EXPECT_EQ(ConfirmMsg("Install the speech SDK now?|It takes a minute."), GetParam().result);
  EXPECT_EQ(seen.icon, QMessageBox::Question);
  EXPECT_EQ(seen.text, "Install the speech SDK now?\nIt takes a minute.");
  EXPECT_EQ(seen.buttons.size(), 2);
  EXPECT_TRUE(seen.buttons.contains("Yes"));
  EXPECT_TRUE(seen.buttons.contains("No"));
}

INSTANTIATE_TEST_SUITE_P(Answers, ConfirmTest,
                         ::testing::Values(ConfirmCase{"Yes", true}, ConfirmCase{"No", false}));

// Escape presses no button, so this uses a plain ModalAnswer instead of AnswerBox. Dismissing the
// question must never count as consent.
TEST_F(QtPortTest, ClosingTheConfirmationIsNo) {
  ModalAnswer answer([](QWidget& modal) { QTest::keyClick(&modal, Qt::Key_Escape); });
  EXPECT_FALSE(ConfirmMsg("Continue?"));
  EXPECT_TRUE(answer.Answered());
}

struct OddCase {
  const char* name;
  std::string message;
};

class OddMessageTest : public QtPortTest, public ::testing::WithParamInterface<OddCase> {};

// Whatever the message, a box must appear and be answerable, even for empty text. Its size is
// bounded too: one line beyond kMaxBoxLines and three characters beyond kMaxBoxLineLength are
// allowed for, and control characters below 32 other than tab must be gone.
TEST_P(OddMessageTest, ShowsWithoutCrashing) {
  BoxSeen seen;
  auto answer = AnswerBox(seen, "OK");
  ErrMsg(GetParam().message, 1);
  EXPECT_TRUE(answer.Answered());
  const QStringList lines = seen.text.split(QLatin1Char('\n'));
  EXPECT_LE(lines.size(), kMaxBoxLines + 1);
  for (const QString& line : lines) {
    EXPECT_LE(line.size(), kMaxBoxLineLength + 3);
    for (QChar c : line) EXPECT_TRUE(c.unicode() >= 32 || c == QLatin1Char('\t'));
  }
}

// The 10000 bars would make 10001 lines and the long text a single line of 200000 characters, so
// each limit is put to the test. The control character case gives its length, since a zero byte
// sits inside it.
INSTANTIATE_TEST_SUITE_P(
    Messages, OddMessageTest,
    ::testing::Values(OddCase{"Empty", ""}, OddCase{"OnlyBars", "|"},
                      OddCase{"BarRun", std::string(10000, '|')},
                      OddCase{"Long", std::string(200000, 'W')},
                      OddCase{"ControlCharacters", std::string("a\0b\x01\x07\x1b\x7f\r\n\r|c", 13)},
                      OddCase{"RichTextLooking", "<b>bold</b> & <i>x</i>"},
                      OddCase{"HighBytes", "\x81\x8d\x8f\x90\x9d\xff\xfe"}),
    [](const auto& info) { return std::string(info.param.name); });

// The tags must reach the box unchanged, neither dropped nor turned into entities.
TEST_F(QtPortTest, RichTextIsShownAsTyped) {
  BoxSeen seen;
  auto answer = AnswerBox(seen, "OK");
  ErrMsg("<b>bold</b>", 4);
  EXPECT_EQ(seen.text, "<b>bold</b>");
}

// The quotes \x93 and \x94 and the euro sign \x80 lie in the range where Windows-1252 differs from
// Latin-1, so a plain Latin-1 conversion would fail here.
TEST_F(QtPortTest, AccentedNamesShowCorrectly) {
  BoxSeen seen;
  auto answer = AnswerBox(seen, "OK");
  ErrMsg("Patient M\xfcller, Jos\xe9|\x93quoted\x94 \x80 5", 4);
  EXPECT_EQ(seen.text, QString::fromUtf8("Patient Müller, José\n“quoted” € 5"));
}

// Each byte must give exactly one character, or text would change on its way through a window.
// Byte 0x80 becomes the euro sign, U+20AC; 0x81 has no character in Windows-1252 and keeps its own
// number, which lets it convert back.
TEST(AnsiTextTest, EveryByteRoundTrips) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  const QString wide = FromAnsi(all);
  EXPECT_EQ(wide.size(), 256);
  EXPECT_EQ(wide[0x80], QChar(0x20AC));
  EXPECT_EQ(wide[0x81], QChar(0x81));
  EXPECT_EQ(wide[0xE9], QChar(0xE9));
  EXPECT_EQ(ToAnsi(wide), all);
}

// The emoji takes two UTF-16 units in a QString but must give one question mark, not two: six
// characters in, "a?b?c?" out.
TEST(AnsiTextTest, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  EXPECT_EQ(ToAnsi(QString::fromUtf8("a\u4e2db\U0001F600c\u0100")), "a?b?c?");
  EXPECT_EQ(ToAnsi(QString()), "");
  EXPECT_EQ(FromAnsi(""), QString());
}

// A title set before there is a window is remembered and applied when the target arrives; later
// titles go to it directly.
TEST_F(QtPortTest, TitleGoesToTheTargetWindow) {
  UI().SetTitle("VSDORVEX - early");
  QMainWindow main;
  Ui().SetTitleTarget(&main);
  EXPECT_EQ(main.windowTitle(), "VSDORVEX - early");
  UI().SetTitle("VSDORVEX - Jos\xe9");
  EXPECT_EQ(main.windowTitle(), QString::fromUtf8("VSDORVEX - José"));
}

// The window is destroyed at the end of the inner block without the port being told, so the port's
// reference must turn null by itself. The working window must also open without an owner.
TEST_F(QtPortTest, TitleTargetMayGoAway) {
  {
    QMainWindow main;
    Ui().SetTitleTarget(&main);
  }
  UI().SetTitle("after the window");  // must not touch the freed window
  EXPECT_EQ(Ui().TitleTarget(), nullptr);
  ShowWorking("no owner left");
  CloseWorking();
}

TEST_F(QtPortTest, ScreenWidthIsThePrimaryScreens) {
  EXPECT_EQ(UI().ScreenWidth(), QGuiApplication::primaryScreen()->geometry().width());
  EXPECT_GT(UI().ScreenWidth(), 0);
}

// A caller that asks for painting alone must still expect its timers and posted callbacks to run
// during the call.
TEST_F(QtPortTest, PaintOnlyPumpStillRunsTimersAndPostedWork) {
  int posted = 0;
  QTimer::singleShot(0, [&] { ++posted; });
  UI().ProcessMessages(PumpMode::PaintOnly);
  EXPECT_EQ(posted, 1);  // timers and posted events still run
  UI().ProcessMessages();
}

class TableProgressViewTest : public QtPortTest {
protected:
  void TearDown() override {
    // Drops the bindings and the abort flag; a flag left set would make callbacks in a later test
    // answer 1.
    TableProgress() = TableProgressHooks{};
    QtPortTest::TearDown();
  }
};

// The callback answers 0 to go on and 1 to stop. With identifier 7, 42 percent moves the bar and
// caption; once abort is set, a report of 50 returns 1 and leaves the bar at 42. The reset clears
// the flag, the bar and both labels, so the next operation starts afresh.
TEST_F(TableProgressViewTest, CallbackDrivesTheBoundControls) {
  QProgressBar bar;
  QLabel caption;
  QLabel operation(QStringLiteral("Packing REPORTS"));
  BindTableProgress(&bar, &caption, &operation);
  EXPECT_EQ(TableProgressCallback(42, 7), 0);
  EXPECT_EQ(bar.value(), 42);
  EXPECT_EQ(caption.text(), "Progress: 42%");
  EXPECT_EQ(TableProgressCallback(99, 0), 0);  // identifier 0 only answers
  EXPECT_EQ(bar.value(), 42);
  TableProgress().abort = true;
  EXPECT_EQ(TableProgressCallback(50, 7), 1);
  EXPECT_EQ(bar.value(), 42);
  ResetTableProgress();
  EXPECT_FALSE(TableProgress().abort);
  EXPECT_EQ(bar.value(), 0);
  EXPECT_EQ(caption.text(), "");
  EXPECT_EQ(operation.text(), "");
}

// The bindings outlive the controls here, so both the callback and the reset must notice that they
// are gone. The operation label may be null from the start.
TEST_F(TableProgressViewTest, ControlsFreedBeforeTheCallbackAreSkipped) {
  {
    QProgressBar bar;
    QLabel caption;
    BindTableProgress(&bar, &caption, nullptr);
  }
  EXPECT_EQ(TableProgressCallback(10, 3), 0);
  ResetTableProgress();
}

// A null pointer means that the variable is unset, as opposed to set but empty.
struct UnattendedCase {
  const char* name;
  std::vector<const char*> arguments;
  const char* display;
  const char* wayland;
  const char* platform;
  bool unattended;
};

class UnattendedModeTest : public ::testing::TestWithParam<UnattendedCase> {
protected:
  // Records just the variables that exist, so that TearDown can tell unset from empty.
  void SetUp() override {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
  }
  void TearDown() override {
    // All three are removed before the saved ones return; otherwise a variable that a case had
    // added would leak into later tests.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    const char* argv[] = {"ui_tests"};
    SetProgramArguments(1, argv);
  }
  // Setting a variable from a null pointer is not allowed, so null removes it instead.
  static void Put(const char* name, const char* value) {
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  }

private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_P(UnattendedModeTest, DecidedByArgumentAndDisplay) {
  // The first entry is the program name, as in main, so the arguments of the case start at index
  // 1.
  std::vector<const char*> argv{"qvorvex"};
  argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  SetProgramArguments(static_cast<int>(argv.size()), argv.data());
  Put("DISPLAY", GetParam().display);
  Put("WAYLAND_DISPLAY", GetParam().wayland);
  Put("QT_QPA_PLATFORM", GetParam().platform);
  EXPECT_EQ(UnattendedMode(), GetParam().unattended);
}

// A display, a Wayland display or a chosen Qt platform is each enough for the windowed port, but
// an empty value counts as none. The switch wins even with a display present and in any case of
// letters. It must be an argument of its own: inside "/LoginID=/Unattended" it is just part of a
// value.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnattendedModeTest,
    ::testing::Values(
        UnattendedCase{"X11", {}, ":0", nullptr, nullptr, false},
        UnattendedCase{"Wayland", {}, nullptr, "wayland-0", nullptr, false},
        UnattendedCase{"PlatformChosen", {}, nullptr, nullptr, "offscreen", false},
        UnattendedCase{"NoDisplay", {}, nullptr, nullptr, nullptr, true},
        UnattendedCase{"EmptyDisplay", {}, "", "", "", true},
        UnattendedCase{"Switch", {"/Source=2", "/Unattended"}, ":0", nullptr, nullptr, true},
        UnattendedCase{"SwitchAnyCase", {"/UNATTENDED"}, ":0", nullptr, nullptr, true},
        UnattendedCase{"SwitchInsideValue", {"/LoginID=/Unattended"}, ":0", nullptr, nullptr,
                       false}),
    [](const auto& info) { return std::string(info.param.name); });

// Nobody is there to answer, so the question gets No and the prompt gives an empty text, not its
// default.
TEST(UnattendedPortTest, AnswersNoAndEmptyAndTracesWithoutBlocking) {
  TempDir dir;
  const std::string savedTrace = TraceFileName();
  SetTraceFileName(dir.File("debug.log"));
  InstallUnattendedUserInterface();
  EXPECT_EQ(InstalledQtUserInterface(), nullptr);
  EXPECT_FALSE(ConfirmMsg("Install now?"));
  EXPECT_EQ(PromptText("Host URL to Quorvane Request Server:", 50, "", "http://x/"), "");
  ErrMsg("Cannot locate the ADS.INI file", 1);
  ErrMsg("Done", 4);
  ShowStatus("status|on standard error");
  HideStatus();
  // The headless port and the old trace name go back before the comparison, so later tests do not
  // trace into this temporary folder.
  InstallUserInterface(std::make_unique<HeadlessUserInterface>());
  SetTraceFileName(savedTrace);
  // The whole file is compared, which fixes the order and wording of the lines and shows that the
  // status notice adds none.
  EXPECT_EQ(ReadWholeFile(dir.File("debug.log")),
            "Unattended: question answered No: Install now?\n"
            "Unattended: prompt answered empty: Host URL to Quorvane Request Server:\n"
            "Unattended: error: Cannot locate the ADS.INI file\n"
            "Unattended: message: Done\n");
}

}  // namespace
