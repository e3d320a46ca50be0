// The record layer and the export/import format under a comma-decimal locale: the files and
// the typed values are those of the "C" locale, so workstations of any locale exchange them.
#include "db/ZelAdsTable.h"
#include "platform/UserInterface.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

class TAmount_Table : public TZelAdsTable {
public:
  void DefineFields() override {
    FieldDefinitions.clear();
    DefineField("Scribe", 'C', 10, 0);
    DefineField("Amount", 'N', 9, 2);
    DefineField("Rate", 'C', 10, 0);
  }
  void Open(const std::string& folder) {
    PrepareTable(0, true, folder, "Amounts", 512);
    DefineIndex("PRIMARY", "SCRIBE", 2, "");
    OpenTable();
  }
};

class CommaLocaleRecords : public ::testing::Test {
protected:
  void SetUp() override {
    QORV_REQUIRE_COMMA_LOCALE(locale_);
    previous_ = InstallUserInterface(std::make_unique<HeadlessUserInterface>());
    t.Open(dir.Path());
  }
  void TearDown() override {
    t.CloseTable();
    if (previous_) InstallUserInterface(std::move(previous_));
  }

  CommaLocale locale_;
  TempDir dir;
  TAmount_Table t;
  std::unique_ptr<UserInterface> previous_;
};

TEST_F(CommaLocaleRecords, TypedAccessReadsAndWritesDecimalPoints) {
  t.AppendRec();
  t.sStr("SCRIBE", "A");
  t.sStr("AMOUNT", "1234.5");
  t.sStr("RATE", "0.75");
  t.PostRec();
  ASSERT_TRUE(t.SeekKey("A"));
  EXPECT_EQ(t.vReal("AMOUNT"), 1234.5);
  EXPECT_EQ(t.vStr("AMOUNT"), "1234.50");
  EXPECT_EQ(t.vReal("RATE"), 0.75);  // a number kept in a text field
}

TEST_F(CommaLocaleRecords, ExportWritesAndImportReadsDecimalPoints) {
  t.AppendRec();
  t.sStr("SCRIBE", "A");
  t.sReal("AMOUNT", 2.5);
  t.PostRec();
  t.ExportRec(true, "", false);
  const std::string text = ReadWholeFile(t.ExportFileName);
  EXPECT_NE(text.find("2.50"), std::string::npos) << text;
  EXPECT_EQ(text.find("2,5"), std::string::npos) << text;

  // The same file read back on a second table: the value lands whole.
  TempDir other;
  TAmount_Table copy;
  copy.Open(other.Path());
  copy.ExportFileName = t.ExportFileName;
  copy.ImportKeepFile = true;
  copy.Import(true, 0, false, false);
  ASSERT_TRUE(copy.SeekKey("A"));
  EXPECT_EQ(copy.vReal("AMOUNT"), 2.5);
  copy.CloseTable();
}

} // namespace
