// A pre-answered form: no modal show once its result is OK, the ordinary one otherwise.
#include "tests/ui/FormsTestSupport.h"
#include "ui/PreAnsweredForm.h"

namespace {

TEST(SpecialForm, AlreadyAcceptedReturnsWithoutShowing) {
  TSpecialForm form;
  form.setResult(QDialog::Accepted);
  bool shown = false;
  ModalAnswer watch([&shown](QWidget&) { shown = true; });
  EXPECT_EQ(form.exec(), QDialog::Accepted);
  EXPECT_FALSE(shown);
  EXPECT_FALSE(form.isVisible());
}

TEST(SpecialForm, OtherwiseShowsModallyUntilAnswered) {
  TSpecialForm form;
  bool shown = false;
  ModalAnswer answer([&shown](QWidget& modal) {
    shown = true;
    static_cast<QDialog&>(modal).reject();
  });
  EXPECT_EQ(form.exec(), QDialog::Rejected);
  EXPECT_TRUE(shown);
}

} // namespace
