// The prompt window: masks, width rule, default text, OK and Cancel.
#include "log/Reporting.h"
#include "tests/ui/FormsTestSupport.h"
#include "ui/FormPrompt.h"

#include <QTest>

namespace {

// Drives the prompt window through PromptText, which does not return until its modal window ends.
// A ModalAnswer is therefore set up before the call; its timer fires inside the call, hands over
// the window, and the action types, looks and closes it. What the action saw is kept in locals and
// checked after PromptText returns. The width test calls Setup on a form that is not shown, and
// the mask translation test needs no window at all.
TFormPrompt& AsPrompt(QWidget& modal) {
  auto* prompt = qobject_cast<TFormPrompt*>(&modal);
  EXPECT_NE(prompt, nullptr) << modal.metaObject()->className();
  return *prompt;
}

class PasswordMaskTest : public QtPortTest, public ::testing::WithParamInterface<std::string> {};

// The six typed characters must display as six asterisks while PromptText still returns the plain
// text.
TEST_P(PasswordMaskTest, TypedCharactersAreHidden) {
  QString shown;
  QLineEdit::EchoMode mode = QLineEdit::Normal;
  ModalAnswer answer([&](QWidget& modal) {
    TFormPrompt& prompt = AsPrompt(modal);
    QTest::keyClicks(&prompt.Edit(), "s3cret");
    shown = prompt.Edit().displayText();
    mode = prompt.Edit().echoMode();
    if (GetParam() == "password") SaveScreenshot(prompt, "prompt-password");
    QTest::mouseClick(&prompt.OkButton(), Qt::LeftButton);
  });
  EXPECT_EQ(PromptText("Password:", 20, GetParam(), ""), "s3cret");
  EXPECT_TRUE(answer.Answered());
  EXPECT_EQ(mode, QLineEdit::Password);
  EXPECT_EQ(shown, "******");
}

// The edit mask "password" is a keyword here, accepted in any mix of case.
INSTANTIATE_TEST_SUITE_P(AnyCase, PasswordMaskTest,
                         ::testing::Values("password", "PASSWORD", "PassWord"));

struct EndCase {
  const char* name;
  std::function<void(TFormPrompt&)> end;
};

class CancelTest : public QtPortTest, public ::testing::WithParamInterface<EndCase> {};

// When the window ends, the field holds the default and the extra typing, so an empty result shows
// that cancelling drops both.
TEST_P(CancelTest, GivesAnEmptyTextEvenWithADefault) {
  QString startText;
  ModalAnswer answer([&](QWidget& modal) {
    TFormPrompt& prompt = AsPrompt(modal);
    startText = prompt.Edit().text();
    QTest::keyClicks(&prompt.Edit(), "more");
    GetParam().end(prompt);
  });
  EXPECT_EQ(PromptText("Host URL to Quorvane Request Server:", 50, "",
                       "https://127.0.0.1/qv/"),
            "");
  EXPECT_EQ(startText, "https://127.0.0.1/qv/");
}

// The name of each case becomes part of the test name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Ways, CancelTest,
    ::testing::Values(
        EndCase{"CancelButton",
                [](TFormPrompt& p) { QTest::mouseClick(&p.CancelButton(), Qt::LeftButton); }},
        EndCase{"EscapeKey", [](TFormPrompt& p) { QTest::keyClick(&p.Edit(), Qt::Key_Escape); }},
        EndCase{"Closed", [](TFormPrompt& p) { p.close(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The default ends in two spaces and a tab, which the result must lose. Return is pressed in the
// edit field, not on the button, so it works through OK being the default button.
TEST_F(QtPortTest, OkReturnsTheRightTrimmedDefaultAndEnterIsOk) {
  QString title;
  ModalAnswer answer([&](QWidget& modal) {
    TFormPrompt& prompt = AsPrompt(modal);
    title = prompt.windowTitle();
    EXPECT_EQ(prompt.PromptLabel().text(), "Host URL to Quorvane Request Server:");
    EXPECT_TRUE(prompt.PromptLabel().wordWrap());
    EXPECT_TRUE(prompt.OkButton().isDefault());
    EXPECT_TRUE(prompt.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // QFontInfo reports the font really in use, where QFont would just repeat what was asked for.
    EXPECT_TRUE(QFontInfo(prompt.Edit().font()).fixedPitch());
    SaveScreenshot(prompt, "prompt");
    QTest::keyClick(&prompt.Edit(), Qt::Key_Return);
  });
  EXPECT_EQ(PromptText("Host URL to Quorvane Request Server:", 50, "",
                       "https://127.0.0.1/qv/  \t"),
            "https://127.0.0.1/qv/");
  EXPECT_EQ(title, "Prompt");
}

// PromptText takes and returns Windows-1252 bytes while the field holds Unicode: \xe9 goes in as
// é, and € comes back as \x80. The length 0 sets no limit, so all 12 characters pass.
TEST_F(QtPortTest, AccentedTextCrossesBothWays) {
  ModalAnswer answer([&](QWidget& modal) {
    TFormPrompt& prompt = AsPrompt(modal);
    EXPECT_EQ(prompt.Edit().text(), QString::fromUtf8("José"));
    prompt.Edit().setText(QString::fromUtf8("Zoë Ørsted €"));
    QTest::mouseClick(&prompt.OkButton(), Qt::LeftButton);
  });
  EXPECT_EQ(PromptText("Name:", 0, "", "Jos\xe9"), "Zo\xeb \xd8rsted \x80");
}

struct WidthCase {
  int maxLength;
  int width;
};

// GoogleTest finds PrintTo by the type of its argument, so it must stay in the same namespace as
// the struct.
void PrintTo(const WidthCase& c, std::ostream* os) {
  *os << "length " << c.maxLength << " width " << c.width;
}

class WidthRuleTest : public QtPortTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(WidthRuleTest, FieldWidthFollowsTheMaximumLength) {
  TFormPrompt prompt;
  prompt.Setup("Value:", GetParam().maxLength, "", "");
  EXPECT_EQ(prompt.Edit().width(), GetParam().width);
  // Length 0 means no limit, so there is no number to compare the field with.
  if (GetParam().maxLength > 0) {
    EXPECT_EQ(prompt.Edit().maxLength(), GetParam().maxLength);
  }
}

// The widths fit 12 pixels per character, held between 24 and 360: length 1 gives 12, raised to
// 24; 10 gives 120; 50 gives 600, cut to 360. Length 0 fills the panel less 20 pixels.
INSTANTIATE_TEST_SUITE_P(Lengths, WidthRuleTest,
                         ::testing::Values(WidthCase{1, 24}, WidthCase{2, 24}, WidthCase{10, 120},
                                           WidthCase{30, 360}, WidthCase{50, 360},
                                           WidthCase{0, TFormPrompt::kPanelWidth - 20}));

TEST_F(QtPortTest, MaximumLengthLimitsTyping) {
  ModalAnswer answer([&](QWidget& modal) {
    TFormPrompt& prompt = AsPrompt(modal);
    QTest::keyClicks(&prompt.Edit(), "ABCDEFG");
    QTest::mouseClick(&prompt.OkButton(), Qt::LeftButton);
  });
  EXPECT_EQ(PromptText("Code:", 3, "", ""), "ABC");
}

struct MaskCase {
  std::string editMask;
  QString qtMask;
};

void PrintTo(const MaskCase& c, std::ostream* os) {
  *os << "\"" << c.editMask << "\" as \"" << c.qtMask.toStdString() << "\"";
}

class MaskTranslationTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskTranslationTest, EditMaskBecomesQtInputMask) {
  EXPECT_EQ(ToQtInputMask(GetParam().editMask).qtMask, GetParam().qtMask);
}

// Digits 9 and 0 swap meaning between the two notations, so "99/0000" turns into "00/9999". A
// leading "!" is dropped, while "<>" becomes Qt's "!", which ends case conversion. In "Box_C" the
// B and x are escaped because Qt would read them as mask characters, "_" turns into a space and C
// into X. A mask without the semicolon parts gets "_" as its blank.
INSTANTIATE_TEST_SUITE_P(
    Masks, MaskTranslationTest,
    ::testing::Values(MaskCase{"!99/99/0000;1;_", "00/00/9999;_"},
                      MaskCase{"!90:00;1;_", "09:99;_"}, MaskCase{">LL;0;_", ">AA;_"},
                      MaskCase{"000-00-0000", "999-99-9999;_"},
                      MaskCase{"<>ccc;1; ", "!xxx; "}, MaskCase{"aaA;1;*", "nnN;*"},
                      MaskCase{"\\D-000;1;_", "\\D-999;_"}, MaskCase{"Box_C", "\\Bo\\x X;_"},
                      MaskCase{"", ""}));

struct MaskedEntryCase {
  std::string editMask;
  std::string typed;
  std::string result;
};

void PrintTo(const MaskedEntryCase& c, std::ostream* os) {
  *os << "\"" << c.editMask << "\" typing " << c.typed;
}

class MaskedEntryTest : public QtPortTest, public ::testing::WithParamInterface<MaskedEntryCase> {};

TEST_P(MaskedEntryTest, LiteralsStayOrGoAsTheMaskSays) {
  ModalAnswer answer([&](QWidget& modal) {
    TFormPrompt& prompt = AsPrompt(modal);
    // Typing starts at the cursor, so Home puts it at the first position of the mask.
    QTest::keyClick(&prompt.Edit(), Qt::Key_Home);
    QTest::keyClicks(&prompt.Edit(), QString::fromStdString(GetParam().typed));
    QTest::mouseClick(&prompt.OkButton(), Qt::LeftButton);
  });
  EXPECT_EQ(PromptText("Value:", 0, GetParam().editMask, ""), GetParam().result);
}

// The middle part of the mask decides on literals: with 1 the slashes stay in "12/31/2024", with 0
// the dashes are left out. Typing 12345 leaves four places open, and these come back as four
// spaces rather than being trimmed.
INSTANTIATE_TEST_SUITE_P(
    Masks, MaskedEntryTest,
    ::testing::Values(MaskedEntryCase{"!99/99/0000;1;_", "12312024", "12/31/2024"},
                      MaskedEntryCase{"000-00-0000;0;_", "123456789", "123456789"},
                      MaskedEntryCase{"000-00-0000;1;_", "12345", "123-45-    "},
                      MaskedEntryCase{">LLL;1;_", "abc", "ABC"}));

}  // namespace
