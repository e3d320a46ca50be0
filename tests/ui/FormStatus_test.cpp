// The status window and the status notice, the working window and the busy cursor.
#include "log/Reporting.h"
#include "tests/ui/FormsTestSupport.h"
#include "ui/FormStatus.h"
#include "ui/FrmWorking.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QTest>
#include <cstdio>

namespace {

// Control characters written as \xNN, so test names stay on one line.
[[maybe_unused]] std::string Escaped(const std::string& text) {
  std::string out;
  // The unsigned type matters: as a signed char, a byte such as 0xE9 would be negative and print
  // with leading f digits.
  for (unsigned char c : text) {
    if (c < 32 || c >= 127) {
      // A backslash, x, two digits and the end mark take five bytes, so eight are enough.
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}


class StatusWindowTest : public QtPortTest {
protected:
  // The notice is taken down first because the base TearDown replaces the Qt port that owns the
  // window.
  void TearDown() override {
    HideStatus();
    QtPortTest::TearDown();
  }
  // Looks the window up afresh on each call, since hiding the notice destroys it. Don't keep the
  // reference past HideStatus.
  TFormStatus& Window() {
    TFormStatus* window = Ui().StatusWindow();
    EXPECT_NE(window, nullptr);
    return *window;
  }
};

struct SplitCase {
  std::string message;
  std::string caption;
  std::string memo;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << "\"" << Escaped(c.message) << "\"";
}

class StatusSplitTest : public StatusWindowTest,
                        public ::testing::WithParamInterface<SplitCase> {};

// Reads the texts back from the window itself, so the split and its display are checked together.
TEST_P(StatusSplitTest, TitleAndBodyAreSplitAtTheBar) {
  ShowStatus(GetParam().message);
  EXPECT_EQ(Window().windowTitle().toStdString(), GetParam().caption);
  EXPECT_EQ(Window().Memo().toPlainText().toStdString(), GetParam().memo);
}

// The part before the first bar is the title and the next part the body; a third part is dropped,
// so "One|Two|Three" shows "One" and "Two". With no bar the title is "Status", but a leading bar
// gives an empty title, not the default. A carriage return and line feed count as one line break.
INSTANTIATE_TEST_SUITE_P(
    Messages, StatusSplitTest,
    ::testing::Values(SplitCase{"Reindexing|Please wait while USERS is rebuilt", "Reindexing",
                                "Please wait while USERS is rebuilt"},
                      SplitCase{"Downloading system files", "Status", "Downloading system files"},
                      SplitCase{"One|Two|Three", "One", "Two"},
                      SplitCase{"|Body only", "", "Body only"},
                      SplitCase{"Title|", "Title", ""},
                      SplitCase{"Line one\r\nLine two", "Status", "Line one\nLine two"}));

TEST_F(StatusWindowTest, LooksAsDesigned) {
  ShowStatus("Status|Opening system files...");
  TFormStatus& window = Window();
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_GE(window.width(), 230);
  EXPECT_GE(window.height(), 80);
  // The minimum size is what keeps a short message from shrinking the window below the designed
  // 230 by 80.
  EXPECT_EQ(window.minimumSize(), QSize(230, 80));
  EXPECT_TRUE(window.Memo().isReadOnly());
  EXPECT_FALSE(window.ActivityBar().isTextVisible());
  EXPECT_EQ(window.CancelButton().text(), "Cancel");
  EXPECT_EQ(window.OnTopCheck().text(), "Display On Top ");
  EXPECT_TRUE(window.OnTopCheck().isChecked());
  EXPECT_TRUE(window.Timer().isActive());
  EXPECT_EQ(window.Timer().interval(), 1000);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  SaveScreenshot(window, "status");
}

// The cancel mark outlives polling, event handling and a ShowStatus that is ignored, but
// UpdateStatus clears it. A caller must therefore ask StatusCancelled before its next update, or
// the click is lost.
TEST_F(StatusWindowTest, CancelStaysSetUntilTheNextUpdate) {
  ShowStatus("Packing|Packing table REPORTS");
  EXPECT_FALSE(StatusCancelled());
  QTest::mouseClick(&Window().CancelButton(), Qt::LeftButton);
  EXPECT_TRUE(StatusCancelled());
  EXPECT_TRUE(Window().isVisible());  // callers poll; the window stays
  UI().ProcessMessages();
  ShowStatus("ignored while one is shown");
  EXPECT_TRUE(StatusCancelled());
  UpdateStatus("Packing|Packing table VOICE");
  EXPECT_FALSE(StatusCancelled());
  EXPECT_EQ(Window().Memo().toPlainText(), "Packing table VOICE");
}

// Comparing the pointers shows that the window was kept, not rebuilt with the old text.
TEST_F(StatusWindowTest, ShowWhileVisibleChangesNothing) {
  ShowStatus("First|first body");
  TFormStatus* first = Ui().StatusWindow();
  ShowStatus("Second|second body");
  EXPECT_EQ(Ui().StatusWindow(), first);
  EXPECT_EQ(first->windowTitle(), "First");
  EXPECT_EQ(first->Memo().toPlainText(), "first body");
}

// Closing by hand leaves the state Hidden, not None. ShowStatus must treat that as no notice, or
// later messages would stay unseen.
TEST_F(StatusWindowTest, HiddenNoticeIsReplacedByShow) {
  ShowStatus("First|first body");
  Window().close();  // the person closed it with the system menu
  EXPECT_EQ(UI().StatusWindowState(), StatusState::Hidden);
  ShowStatus("Second|second body");
  EXPECT_TRUE(Window().isVisible());
  EXPECT_EQ(Window().windowTitle(), "Second");
}

TEST_F(StatusWindowTest, UpdateWithoutNoticeShowsOne) {
  UpdateStatus("Fresh|made by update");
  EXPECT_TRUE(Window().isVisible());
  EXPECT_EQ(Window().Memo().toPlainText(), "made by update");
}

TEST_F(StatusWindowTest, HideDiscardsTheWindowAndRestoresTheCursor) {
  ShowStatus("Working on it");
  // QPointer turns null when its object is destroyed, which proves that the window is gone by the
  // time HideStatus returns, not merely hidden or due for deletion.
  QPointer<TFormStatus> window = Ui().StatusWindow();
  HideStatus();
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(UI().StatusWindowState(), StatusState::None);
  EXPECT_FALSE(StatusCancelled());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  HideStatus();  // nothing left to hide
  EXPECT_EQ(UI().StatusWindowState(), StatusState::None);
}

// Raising the timeout signal directly saves waiting 100 seconds. The bar shows the counter plus
// one: after 100 ticks they stand at 101 and 100, and the next tick starts the counter again at 1
// with the bar at 2. The bar's range must reach 101, as QProgressBar ignores values outside it.
TEST_F(StatusWindowTest, ActivityBarTicksAndWrapsAfterHundred) {
  ShowStatus("Waiting");
  TFormStatus& window = Window();
  EXPECT_EQ(window.ActivityCounter(), 0);
  for (int tick = 1; tick <= 100; ++tick)
    QMetaObject::invokeMethod(&window.Timer(), "timeout", Qt::DirectConnection);
  EXPECT_EQ(window.ActivityCounter(), 100);
  EXPECT_EQ(window.ActivityBar().value(), 101);
  QMetaObject::invokeMethod(&window.Timer(), "timeout", Qt::DirectConnection);
  EXPECT_EQ(window.ActivityCounter(), 1);
  EXPECT_EQ(window.ActivityBar().value(), 2);
}

// Qt hides a widget when its window flags change, so the form has to show itself again after each
// click.
TEST_F(StatusWindowTest, DisplayOnTopSwitchesTheWindowLevel) {
  ShowStatus("Waiting");
  TFormStatus& window = Window();
  QTest::mouseClick(&window.OnTopCheck(), Qt::LeftButton);
  EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(window.isVisible());
  QTest::mouseClick(&window.OnTopCheck(), Qt::LeftButton);
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(window.isVisible());
}

// The explicit length keeps the zero byte, which would otherwise end the string. The oversized and
// bar-only messages need only be survived; the last one, in Windows-1252 bytes, must then display
// correctly.
TEST_F(StatusWindowTest, MessagesOfAnyContentShow) {
  std::string odd = std::string("a\0b", 3) + "\x01\x07\x1b|||||" + std::string(100000, 'x');
  ShowStatus(odd);
  UpdateStatus(std::string(5000, '|'));
  UpdateStatus("\xe9t\xe9|Caf\xe9 M\xfcller \x80");
  EXPECT_EQ(Window().windowTitle(), QString::fromUtf8("été"));
  EXPECT_EQ(Window().Memo().toPlainText(), QString::fromUtf8("Café Müller €"));
}

class WorkingWindowTest : public QtPortTest {
protected:
  // Closes the window while the Qt port is still installed.
  void TearDown() override {
    CloseWorking();
    QtPortTest::TearDown();
  }
};

TEST_F(WorkingWindowTest, ShowsTheMessageAndCloses) {
  ShowWorking("Updating master tables from the host");
  TfrmWorking* window = Ui().WorkingWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Working");
  EXPECT_EQ(window->MessageLabel().text(), "Updating master tables from the host");
  EXPECT_TRUE(window->MessageLabel().wordWrap());
  EXPECT_TRUE(window->MessageLabel().font().bold());
  EXPECT_EQ(window->MessageLabel().palette().color(QPalette::WindowText), QColor(0, 0, 128));
  EXPECT_EQ(window->WaitLabel().text(), "This may take a few moments. Please Wait...");
  // The window offers no close button, so it stays until the program calls CloseWorking.
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  SaveScreenshot(*window, "working");
  // Shows that closing destroys the window rather than hiding it.
  QPointer<TfrmWorking> guard = window;
  CloseWorking();
  EXPECT_TRUE(guard.isNull());
  EXPECT_EQ(Ui().WorkingWindow(), nullptr);
  CloseWorking();  // closing twice is harmless
}

// Unlike ShowStatus, which ignores a call while its notice is visible, a second ShowWorking takes
// over.
TEST_F(WorkingWindowTest, SecondShowReplacesTheFirst) {
  ShowWorking("first");
  ShowWorking("second");
  ASSERT_NE(Ui().WorkingWindow(), nullptr);
  EXPECT_EQ(Ui().WorkingWindow()->MessageLabel().text(), "second");
}

// Qt stacks override cursors, so two plain calls would need two restores. Here one NormalCursor
// undoes any number of BusyCursor calls, and a spare one does no harm.
TEST_F(QtPortTest, BusyCursorIsASwitchNotAStack) {
  BusyCursor();
  BusyCursor();
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  NormalCursor();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  NormalCursor();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
