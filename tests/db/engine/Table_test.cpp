// The table contract, run over every backend: create, open, navigation, indexes and searches,
// editing, filters, maintenance and encryption.
#include "db/engine/DatabaseError.h"
#include "db/engine/Settings.h"
#include "db/engine/Table.h"
#include "tests/db/engine/Backends.h"
#include "tests/db/engine/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace engine;
using namespace enginetest;

namespace {

// The tests drive a small table through the backend that B() returns, so the same expectations
// hold for each backend. The fixture creates a fresh six-record table with four indexes in a
// private folder before each TableTest and closes it again, and the tests then open it themselves,
// shared or exclusive. Walks and searches go through one cursor, whose visible records depend on
// the selected index, the filter and the global show-deleted and exact settings. Where a test
// opens the table twice, the life of the handles matters, since an exclusive open excludes the
// others.
const std::vector<FieldDef> kPatientFields = {
    {"ID", FieldType::AutoInc, 1, 0},     {"PTNAME", FieldType::Char, 10, 0},
    {"MRUN", FieldType::Char, 6, 0},      {"VISITDT", FieldType::Date, 8, 0},
    {"AMOUNT", FieldType::Numeric, 8, 2}, {"INACTIVE", FieldType::Logical, 1, 0},
    {"NOTES", FieldType::Memo, 10, 0},    {"ORDERNO", FieldType::Char, 10, 0},
};

// ID and NOTES have no member here: the autoincrement fills ID and NOTES stays blank until a test
// sets it.
struct Patient {
  const char* name;
  const char* mrun;
  int year, month, day;
  double amount;
  bool inactive;
  const char* orderNo;
};

// The position in this list is the record number, 1 to 6, which many tests use directly. Records 1
// and 2 share name and MRUN and differ only by date, so they show the descending part of NAMEDATE;
// records 2 and 4 have no order number and stay out of the ORDERNO index.
const Patient kPatients[] = {
    {"DOE", "100", 2020, 1, 5, 10.5, false, "A1"},  {"DOE", "100", 2021, 7, 1, -3, false, ""},
    {"ADAMS", "200", 2019, 3, 3, 0, true, "B7"},    {"ZED", "050", 2018, 12, 24, 99, false, ""},
    {"DOE", "099", 2022, 2, 2, 1000, false, "C3"},  {"MILLER", "300", 2020, 1, 5, -20.25, true, "A2"},
};

// Declared ahead of the fixture that calls it. The default arguments belong here only, as C++
// forbids repeating them at the definition.
OpenOptions Opt(bool exclusive, const std::string& password = "", bool openIndexes = true);

class TableTest : public BackendTest {
protected:
  void SetUp() override {
    path_ = dir_ / "PATIENT.ADT";
    MakeTable(path_);
  }
  void MakeTable(const std::string& path) {
    B().Create(path, kPatientFields);
    // CreateIndex needs an exclusive open. The handle closes when this method returns, which lets
    // the test open the table shared.
    auto t = B().Open(path, Opt(true));
    for (const Patient& p : kPatients) {
      t->Append();
      t->Set("PTNAME", T(p.name));
      t->Set("MRUN", T(p.mrun));
      t->Set("VISITDT", D(p.year, p.month, p.day));
      t->Set("AMOUNT", N(p.amount));
      t->Set("INACTIVE", L(p.inactive));
      t->Set("ORDERNO", T(p.orderNo));
      t->Post();
    }
    // Creation order is index order: PRIMARY is 0 and NAMEDATE 1, and tests look indexes up by
    // these positions.
    t->CreateIndex({"PRIMARY", "ID", "", kIndexUnique});
    t->CreateIndex({"NAMEDATE", "PTNAME;MRUN;DESCEND(VISITDT)", "", 0});
    t->CreateIndex({"AMOUNT", "AMOUNT", "", 0});
    t->CreateIndex({"ORDERNO", "ORDERNO", "ORDERNO<>NULL", 0});
  }

  // The index data of the table is lost: its file on disk, its btrees on the server.
  void LoseIndexData() {
    if (!IsServer()) {
      std::filesystem::remove(B().IndexFilePath(path_));
      return;
    }
    // The backslash makes LIKE take the underscore literally instead of as a wildcard for one
    // character. The loop covers matching indexes in the whole database, not just those of one
    // table.
    ServerSql("DO $$DECLARE r record; BEGIN FOR r IN SELECT indexname FROM pg_indexes WHERE indexname LIKE 'qorv\\_x%'"
              " OR indexname LIKE 'qorv\\_u%' LOOP EXECUTE 'DROP INDEX ' || quote_ident(r.indexname); END LOOP; END$$");
  }
  // Tags come back in index order; sort them before comparing when the order does not matter.
  std::vector<std::string> Tags(Table& t) {
    std::vector<std::string> out;
    for (size_t i = 0; i < t.IndexCount(); ++i) out.push_back(t.IndexAt(i).tag);
    return out;
  }

  // Collects one field's text in the current order and under the current filter, and leaves the
  // cursor at the end. HasRecord covers a table that shows no record at all.
  std::vector<std::string> Walk(Table& t, const char* field) {
    std::vector<std::string> out;
    for (t.First(); t.HasRecord() && !t.Eof(); t.Next()) {
      out.push_back(t.GetText(t.FieldIndex(field)));
      // A cursor that never reaches Eof fails the comparison with 101 values instead of hanging
      // the test.
      if (out.size() > 100) break;
    }
    return out;
  }

  // The folder is deleted with the fixture, after the table handles local to the test body have
  // closed.
  TempFolder dir_;
  std::string path_;
};

using Names = std::vector<std::string>;

OpenOptions Opt(bool exclusive, const std::string& password, bool openIndexes) {
  OpenOptions o;
  o.exclusive = exclusive;
  o.password = password;
  o.openIndexes = openIndexes;
  return o;
}

TEST_P(TableTest, CreatedTableKeepsTheDefinitionOrderAndTypes) {
  auto t = B().Open(path_);
  ASSERT_EQ(t->Fields().size(), kPatientFields.size());
  for (size_t i = 0; i < kPatientFields.size(); ++i) {
    EXPECT_EQ(t->Fields()[i].name, kPatientFields[i].name);
    EXPECT_EQ(t->Fields()[i].type, kPatientFields[i].type);
    EXPECT_EQ(t->Fields()[i].length, kPatientFields[i].length);
  }
  // Field 4 is AMOUNT, the one field defined with decimals.
  EXPECT_EQ(t->Fields()[4].decimals, 2);
  EXPECT_EQ(t->IndexCount(), 4u);
  EXPECT_EQ(t->IndexAt(1).expression, "PTNAME;MRUN;DESCEND(VISITDT)");
  // Tags are found without regard to case, and positions count from 0.
  EXPECT_EQ(t->IndexOrder("namedate"), 1);
  EXPECT_EQ(t->RecordCount(), 6);
}

TEST_P(TableTest, NaturalAndIndexOrders) {
  auto t = B().Open(path_);
  EXPECT_EQ(Walk(*t, "MRUN"), (Names{"100", "100", "200", "050", "099", "300"}));
  t->SelectIndex("NAMEDATE");
  // names, then MRUN, then newest visit first
  EXPECT_EQ(Walk(*t, "VISITDT"), (Names{"03/03/2019", "02/02/2022", "07/01/2021", "01/05/2020", "01/05/2020", "12/24/2018"}));
  t->SelectIndex("AMOUNT");
  EXPECT_EQ(Walk(*t, "AMOUNT"), (Names{"-20.25", "-3.00", "0.00", "10.50", "99.00", "1000.00"}));
  // the condition keeps records without an order number out of the index
  t->SelectIndex("ORDERNO");
  EXPECT_EQ(Walk(*t, "ORDERNO"), (Names{"A1", "A2", "B7", "C3"}));
  t->SelectNaturalOrder();
  // The walk above ended on another record; going back to natural order puts the cursor on the
  // first one.
  EXPECT_EQ(t->RecNo(), 1);
}

TEST_P(TableTest, PriorWalksBackwardsAndStopsAtTheFirstRecord) {
  auto t = B().Open(path_);
  t->SelectIndex("AMOUNT");
  t->Last();
  // Last sets Eof although the last record is current and readable, so a backward loop cannot use
  // Eof as its test.
  EXPECT_TRUE(t->Eof());
  Names seen;
  // The value is read before moving. Bof becomes true only when Prior finds nothing further back,
  // so the first record is collected once and not lost.
  while (true) {
    seen.push_back(t->GetText(t->FieldIndex("AMOUNT")));
    t->Prior();
    if (t->Bof()) break;
  }
  EXPECT_EQ(seen, (Names{"1000.00", "99.00", "10.50", "0.00", "-3.00", "-20.25"}));
  EXPECT_EQ(t->GetText(t->FieldIndex("AMOUNT")), "-20.25");  // stays on the first record
}

// The record as the cursor shows it: number, and each value's type, blankness and text.
std::string Shown(const Table& t) {
  std::string shown = std::to_string(t.RecNo());
  for (size_t f = 0; f < t.Fields().size(); ++f) {
    const Value& v = t.ValueAt(static_cast<int>(f));
    // The e marks a blank value, so a missing value and one that merely shows as empty text give
    // different strings.
    shown += "|" + std::to_string(static_cast<int>(v.type)) + (v.empty ? "e:" : ":") + t.GetText(static_cast<int>(f));
  }
  return shown;
}

// Walks read records ahead in growing windows into the rows of earlier windows: each record
// still shows its own values, the missing ones too, either way and through a filter.
TEST_P(TableTest, LongWalksShowEachRecordsOwnValues) {
  const std::string path = dir_ / "VISITS.ADT";
  B().Create(path, kPatientFields);
  auto t = B().Open(path, Opt(true));
  constexpr int64_t kRecords = 700;
  t->BeginBulk();
  for (int64_t i = 1; i <= kRecords; ++i) {
    t->Append();
    // The different divisors leave different fields missing from record to record: record 6 has a
    // name and notes but no order number, record 5 has neither of these nor a date. A value left
    // over from another record's row would therefore show.
    if (i % 2 == 0) t->Set("PTNAME", T("P" + std::to_string(i)));
    // Lengths run from 20 to 69 characters, so neighbouring notes differ in both length and
    // letter.
    if (i % 3 == 0) t->Set("NOTES", T(std::string(static_cast<size_t>(20 + i % 50), static_cast<char>('a' + i % 26))));
    if (i % 4 == 0) t->Set("ORDERNO", T("O" + std::to_string(i)));
    // Months stay within 1 to 12 and days within 1 to 28, so each date is valid in its month.
    if (i % 5 != 0) t->Set("VISITDT", D(2020, 1 + static_cast<int>(i % 12), 1 + static_cast<int>(i % 28)));
    // The amount rises with the record number, which makes the AMOUNT order equal to the natural
    // order; the same expected list serves both walks below.
    t->Set("AMOUNT", N(static_cast<double>(i) / 2));
    t->Post();
  }
  t->EndBulk();
  t->CreateIndex({"AMOUNT", "AMOUNT", "", 0});
  // Each record read alone, by its number.
  Names alone;
  for (int64_t r = 1; r <= kRecords; ++r) {
    ASSERT_TRUE(t->GoTo(r));
    alone.push_back(Shown(*t));
  }
  auto forward = [&] {
    Names seen;
    for (t->First(); t->HasRecord() && !t->Eof(); t->Next()) seen.push_back(Shown(*t));
    return seen;
  };
  auto backward = [&] {
    Names seen;
    // The size limit ends a walk that never reports Bof after 701 records, one more than the table
    // has, so the comparison fails instead of the loop running on.
    for (t->Last(); t->HasRecord() && seen.size() <= kRecords;) {
      seen.push_back(Shown(*t));
      t->Prior();
      if (t->Bof()) break;  // stays on the first record
    }
    return seen;
  };
  const Names reversed(alone.rbegin(), alone.rend());
  // The empty string stands for the natural order, which is in force until an index is selected.
  for (const char* order : {"", "AMOUNT"}) {
    if (*order) t->SelectIndex(order);
    EXPECT_EQ(forward(), alone) << "order " << order;
    EXPECT_EQ(backward(), reversed) << "order " << order;
  }
  // The AMOUNT index is still selected, so the filter is applied to a walk in index order.
  t->SetFilter("ORDERNO <> NULL");
  Names withOrder;
  // Only multiples of 4 have an order number: 4, 8 and so on up to 700, 175 records. Record r sits
  // at r - 1 in the list.
  for (int64_t r = 4; r <= kRecords; r += 4) withOrder.push_back(alone[static_cast<size_t>(r - 1)]);
  EXPECT_EQ(forward(), withOrder);
}

TEST_P(TableTest, FindKeyMatchesWholeValuesAndNearestLandsOnNextHigher) {
  auto t = B().Open(path_);
  t->SelectIndex("NAMEDATE");
  ASSERT_TRUE(t->FindKey({T("DOE"), T("100")}));
  EXPECT_EQ(t->GetText(t->FieldIndex("VISITDT")), "07/01/2021");  // newest first
  // A key with fewer values than the index has parts matches on those parts and lands on the first
  // such record in index order, here MRUN 099.
  ASSERT_TRUE(t->FindKey({T("DOE")}));  // the leading part only
  EXPECT_EQ(t->GetText(t->FieldIndex("MRUN")), "099");
  const int64_t before = t->RecNo();
  EXPECT_FALSE(t->FindKey({T("DO")}));  // never a prefix of a longer name
  EXPECT_FALSE(t->FindKey({T("DOES")}));
  EXPECT_EQ(t->RecNo(), before);  // nothing moves
  // The exact setting is global, so it is switched back before the result is checked.
  SetExact(false);  // inexact: the last part is a prefix of its own length
  const bool prefixFound = t->FindKey({T("DO")});
  SetExact(true);
  EXPECT_TRUE(prefixFound);
  // No name begins at E itself; after DOE the next higher one is MILLER.
  t->FindNearest({T("E")});
  EXPECT_EQ(t->GetText(t->FieldIndex("PTNAME")), "MILLER");
  EXPECT_FALSE(t->Eof());
  // ZZZ sorts after ZED, the last name, so there is no higher key and the cursor ends at Eof.
  t->FindNearest({T("ZZZ")});
  EXPECT_TRUE(t->Eof());
  t->SelectIndex("AMOUNT");
  ASSERT_TRUE(t->FindKey({N(-3)}));
  EXPECT_EQ(t->GetText(t->FieldIndex("PTNAME")), "DOE");
  t->FindNearest({N(-4)});
  EXPECT_EQ(t->GetText(t->FieldIndex("AMOUNT")), "-3.00");
  // As a number 50 falls between 10.50 and 99.00.
  t->FindNearest({T("50")});  // text is read as a number for a numeric key
  EXPECT_EQ(t->GetText(t->FieldIndex("AMOUNT")), "99.00");
}

TEST_P(TableTest, ExtractedKeyFindsTheRecordAgain) {
  auto t = B().Open(path_);
  t->SelectIndex("AMOUNT");
  for (t->First(); !t->Eof(); t->Next()) {
    const int64_t recno = t->RecNo();
    const std::string key = t->ExtractKey();
    auto other = B().Open(path_);
    // The key belongs to one index, so the second open selects the same index before it seeks.
    other->SelectIndex("AMOUNT");
    ASSERT_TRUE(other->Seek(key));
    EXPECT_EQ(other->RecNo(), recno);
    if (t->RecNo() == 6) break;
  }
  t->SelectNaturalOrder();
  // Natural order has no key, so the result is an empty string.
  EXPECT_EQ(t->ExtractKey(), "");
}

TEST_P(TableTest, DeletedRecordsAreHiddenAndKeepTheirNumberUntilPack) {
  {
    auto t = B().Open(path_);
    ASSERT_TRUE(t->GoTo(3));
    t->Delete();
    EXPECT_EQ(t->RecNo(), 4);  // the next record becomes current
    EXPECT_EQ(Walk(*t, "MRUN"), (Names{"100", "100", "050", "099", "300"}));
    t->SelectIndex("NAMEDATE");
    EXPECT_FALSE(t->FindKey({T("ADAMS")}));
    // GoTo still reaches a deleted record by number, though walks and searches pass over it.
    ASSERT_TRUE(t->GoTo(3));
    EXPECT_TRUE(t->IsDeleted());
    EXPECT_EQ(t->RecordCount(), 5);
  }
  auto t = B().Open(path_, Opt(true));
  t->Pack();
  EXPECT_EQ(t->RecordCount(), 5);
  // Pack closes the gap: the former record 4 with MRUN 050 is now record 3, and five records leave
  // no number 6.
  ASSERT_TRUE(t->GoTo(3));
  EXPECT_FALSE(t->IsDeleted());
  EXPECT_EQ(t->GetText(t->FieldIndex("MRUN")), "050");
  EXPECT_FALSE(t->GoTo(6));
  // The index must follow the new numbers, so ZED is looked up again after the pack.
  t->SelectIndex("NAMEDATE");
  EXPECT_TRUE(t->FindKey({T("ZED")}));
}

TEST_P(TableTest, DeletedRecordsCountAsHeldUntilPack) {
  const std::string emptyPath = dir_ / "EMPTY.ADT";
  B().Create(emptyPath, {{"MRUN", FieldType::Char, 10, 0}});
  EXPECT_TRUE(B().Open(emptyPath)->HoldsNoRecords());
  auto t = B().Open(path_, Opt(true));
  EXPECT_FALSE(t->HoldsNoRecords());
  // There is no Next, because Delete already makes the following record current; a Next here would
  // skip every second record.
  for (t->First(); t->HasRecord();) t->Delete();
  EXPECT_EQ(t->RecordCount(), 0);
  // RecordCount leaves deleted records out, while HoldsNoRecords still counts them until Pack
  // removes them.
  EXPECT_FALSE(t->HoldsNoRecords());
  t->Pack();
  EXPECT_TRUE(t->HoldsNoRecords());
}

TEST_P(TableTest, BookmarksReturnToTheRecord) {
  auto t = B().Open(path_);
  t->SelectIndex("AMOUNT");
  t->First();
  t->Next();
  t->Next();
  // Two steps from -20.25 reach 0.00, so the Next after the return must give 10.50.
  const int64_t mark = t->Bookmark();
  const std::string amount = t->GetText(t->FieldIndex("AMOUNT"));
  t->Last();
  ASSERT_TRUE(t->GotoBookmark(mark));
  EXPECT_EQ(t->GetText(t->FieldIndex("AMOUNT")), amount);
  t->Next();  // navigation goes on in index order from the bookmark
  EXPECT_EQ(t->GetText(t->FieldIndex("AMOUNT")), "10.50");
  EXPECT_FALSE(t->GotoBookmark(999));
}

TEST_P(TableTest, FiltersHideRecordsAndABadFilterNamesTheTable) {
  auto t = B().Open(path_);
  // Record 2 drops out for its negative amount, record 3 for being inactive with amount 0, and
  // record 6 for both reasons.
  t->SetFilter("INACTIVE=.F. AND AMOUNT > 0");
  EXPECT_EQ(Walk(*t, "AMOUNT"), (Names{"10.50", "99.00", "1000.00"}));
  // Selecting an index keeps the filter, which also applies to FindKey.
  t->SelectIndex("NAMEDATE");
  EXPECT_FALSE(t->FindKey({T("ADAMS")}));  // filtered out
  // An empty filter text shows all records again.
  t->SetFilter("");
  EXPECT_TRUE(t->FindKey({T("ADAMS")}));
  try {
    t->SetFilter("NOSUCHFIELD = 1");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.code(), code::kExpression);
    EXPECT_NE(std::string(e.what()).find("PATIENT.ADT"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("NOSUCHFIELD"), std::string::npos) << e.what();
  }
}

TEST_P(TableTest, LocateFindsByFieldValues) {
  auto t = B().Open(path_);
  // The first flag ignores case, so doe matches DOE; the second, used in the next search, accepts
  // the beginning of a value, so MIL matches MILLER.
  ASSERT_TRUE(t->Locate({"PTNAME", "MRUN"}, {T("doe"), T("099")}, true, false));
  EXPECT_EQ(t->RecNo(), 5);
  ASSERT_TRUE(t->Locate({"PTNAME"}, {T("MIL")}, false, true));
  EXPECT_EQ(t->RecNo(), 6);
  EXPECT_FALSE(t->Locate({"PTNAME"}, {T("NOBODY")}));
  // A failed Locate leaves the cursor where it was.
  EXPECT_EQ(t->RecNo(), 6);
}

TEST_P(TableTest, EditPostAndCancel) {
  auto t = B().Open(path_);
  t->SelectIndex("AMOUNT");
  t->First();
  t->Edit();
  // MILLER had the lowest amount, -20.25. With 5000 its key moves to the other end of the index,
  // so Last must find it there.
  t->Set("AMOUNT", N(5000));
  t->Set("NOTES", T("line 1\r\nline 2"));
  t->Post();
  EXPECT_EQ(t->State(), EditState::Browse);
  t->Last();
  EXPECT_EQ(t->GetText(t->FieldIndex("PTNAME")), "MILLER");
  EXPECT_EQ(t->GetText(t->FieldIndex("NOTES")), "line 1\r\nline 2");
  t->Edit();
  t->Set("PTNAME", T("CHANGED"));
  t->Cancel();
  EXPECT_EQ(t->GetText(t->FieldIndex("PTNAME")), "MILLER");
  // a new record: fields empty until set, the autoincrement numbers on
  t->Append();
  EXPECT_EQ(t->Get("PTNAME").type, Value::Type::Null);
  t->Set("PTNAME", T("NEW"));
  t->Post();
  // Six records took the numbers 1 to 6, so the next one gets 7.
  EXPECT_EQ(t->GetText(t->FieldIndex("ID")), "7");
  EXPECT_EQ(t->GetText(t->FieldIndex("VISITDT")), "");
  EXPECT_TRUE(t->Evaluate("EMPTY(VISITDT) .AND. ORDERNO = NULL").logical);
  t->SelectIndex("PRIMARY");
  t->Last();
  EXPECT_EQ(t->GetText(t->FieldIndex("PTNAME")), "NEW");
}

TEST_P(TableTest, UniqueIndexRefusesASecondKeyAndLeavesTheTableUnchanged) {
  auto t = B().Open(path_);
  t->Append();
  // An explicit ID replaces the autoincrement value and collides with record 3 in the unique
  // PRIMARY index.
  t->Set("ID", N(3));
  t->Set("PTNAME", T("DUP"));
  try {
    t->Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.code(), code::kDuplicateKey);
  }
  // A refused Post leaves the new record in editing, so the caller can correct it or, as here,
  // Cancel it.
  EXPECT_EQ(t->State(), EditState::Insert);
  t->Cancel();
  EXPECT_EQ(t->RecordCount(), 6);
  EXPECT_FALSE(t->Locate({"PTNAME"}, {T("DUP")}));
}

TEST_P(TableTest, BadValuesRaiseNamingTheField) {
  auto t = B().Open(path_);
  t->Append();
  EXPECT_THROW(t->Set("AMOUNT", T("12abc")), EDatabaseError);
  EXPECT_THROW(t->Set("VISITDT", T("13/45/2020")), EDatabaseError);
  EXPECT_THROW(t->Set("NOFIELD", T("x")), EDatabaseError);
  // 2020 is a leap year, so this date is valid.
  t->Set("VISITDT", T("02/29/2020"));
  // Text that is too long is cut to the field's 10 characters and raises nothing.
  t->Set("PTNAME", T("a name longer than ten"));
  EXPECT_EQ(t->GetText(t->FieldIndex("PTNAME")), "a name lon");
  t->Cancel();
}

TEST_P(TableTest, ZapCopyAndStructure) {
  const std::string copyPath = dir_ / "COPY.ADT";
  B().Create(copyPath, {{"MRUN", FieldType::Char, 10, 0}, {"EXTRA", FieldType::Char, 5, 0}, {"AMOUNT", FieldType::Char, 12, 0}});
  {
    auto from = B().Open(path_);
    from->SetFilter("INACTIVE");  // filters do not restrict the copy
    auto to = B().Open(copyPath, Opt(true));
    // Fields are matched by name, not position. EXTRA has no source and stays blank, and AMOUNT is
    // converted to text, giving 10.5 without the padding zero of the numeric field.
    Table::CopyContents(*from, *to);
    EXPECT_EQ(to->RecordCount(), 6);
    to->First();
    EXPECT_EQ(to->GetText(0), "100");
    EXPECT_EQ(to->GetText(1), "");
    EXPECT_EQ(to->GetText(2), "10.5");
  }
  auto t = B().Open(path_, Opt(true));
  t->Zap();
  EXPECT_EQ(t->RecordCount(), 0);
  EXPECT_TRUE(t->HoldsNoRecords());
  // An emptied table has no current record and is at Eof at once, also after an index is selected.
  EXPECT_FALSE(t->HasRecord());
  EXPECT_TRUE(t->Eof());
  t->SelectIndex("AMOUNT");
  EXPECT_FALSE(t->HasRecord());
}

TEST_P(TableTest, MaintenanceNeedsAnExclusiveOpen) {
  auto t = B().Open(path_);
  EXPECT_THROW(t->Pack(), EDatabaseError);
  EXPECT_THROW(t->Zap(), EDatabaseError);
  EXPECT_THROW(t->Reindex(), EDatabaseError);
  EXPECT_THROW(t->CreateIndex({"X", "MRUN", "", 0}), EDatabaseError);
}

TEST_P(TableTest, ExclusiveAndSharedOpensExcludeEachOtherInOneProcess) {
  auto shared = B().Open(path_);
  auto second = B().Open(path_);
  try {
    B().Open(path_, Opt(true));
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.code(), code::kTableInUse);
  }
  // Both shared handles must go, as either one alone blocks an exclusive open.
  shared.reset();
  second.reset();
  auto exclusive = B().Open(path_, Opt(true));
  EXPECT_THROW(B().Open(path_), EDatabaseError);
}

TEST_P(TableTest, RecordLockOfAnotherOpenFailsAtOnce) {
  auto a = B().Open(path_);
  auto b = B().Open(path_);
  a->GoTo(2);
  b->GoTo(2);
  // Edit takes the record lock, and the second handle sees it as another's although both are in
  // one process.
  a->Edit();
  EXPECT_TRUE(b->RecordLockedByOther());
  try {
    b->Edit();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.code(), code::kRecordLocked);
  }
  a->Set("MRUN", T("777"));
  a->Post();  // releases the lock
  EXPECT_FALSE(b->RecordLockedByOther());
  b->Edit();  // reads the record afresh
  EXPECT_EQ(b->GetText(b->FieldIndex("MRUN")), "777");
  b->Cancel();
  b->LockRecord();
  b->UnlockRecord();
  try {
    // The lock was released just above, so a second release is an error and not silently ignored.
    b->UnlockRecord();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.code(), code::kRecordNotLocked);
  }
}

TEST_P(TableTest, LostIndexFileIsReportedAndRebuilt) {
  LoseIndexData();
  try {
    B().Open(path_);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.code(), code::kIndexMissing);
  }
  {
    // With openIndexes false the missing index data is no error, and the table opens with no
    // indexes.
    auto t = B().Open(path_, Opt(true, "", false));
    EXPECT_EQ(t->IndexCount(), 0u);
    t->CreateIndex({"PRIMARY", "ID", "", kIndexUnique});
  }
  auto t = B().Open(path_);
  EXPECT_EQ(t->IndexCount(), 1u);
  t->SelectIndex("PRIMARY");
  EXPECT_TRUE(t->FindKey({N(4)}));
}

// A rebuild as the table layer does it: an open without index data creates the defined indexes;
// afterwards the table has exactly those. When one of them fails, the indexes stay as they were.
TEST_P(TableTest, AnOpenWithoutIndexDataLeavesExactlyTheIndexesItCreated) {
  struct Case {
    std::vector<IndexDef> created;
    Names tags;  // afterwards
  };
  const Case cases[] = {
      {{{"PRIMARY", "ID", "", kIndexUnique}, {"AMOUNT", "AMOUNT", "", 0}}, {"PRIMARY", "AMOUNT"}},
      {{{"BYNAME", "PTNAME", "", 0}}, {"BYNAME"}},
      // a unique index on names that repeat fails: nothing of the rebuild replaces the old set
      {{{"AMOUNT", "AMOUNT", "", 0}, {"NAMES", "PTNAME", "", kIndexUnique}}, {"PRIMARY", "NAMEDATE", "AMOUNT", "ORDERNO"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tags.front());
    const std::string path = dir_ / ("REBUILT" + std::to_string(++n) + ".ADT");
    MakeTable(path);
    {
      auto t = B().Open(path, Opt(true, "", false));
      EXPECT_EQ(t->IndexCount(), 0u);
      // Only the third case throws, so there is no FAIL after the loop; the comparison of tags
      // below tells whether the rebuild took effect.
      try {
        for (const IndexDef& d : c.created) t->CreateIndex(d);
      } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.code(), code::kDuplicateKey);
      }
    }
    auto t = B().Open(path);
    Names tags = Tags(*t);
    std::sort(tags.begin(), tags.end());
    Names expected = c.tags;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tags, expected);
    // every index left is whole
    for (const std::string& tag : tags) {
      t->SelectIndex(tag);
      int64_t walked = 0;
      for (t->First(); !t->Eof(); t->Next()) ++walked;
      // The ORDERNO condition admits 4 of the 6 records; the other indexes hold them all.
      EXPECT_EQ(walked, tag == "ORDERNO" ? 4 : 6) << tag;
    }
  }
}

TEST_P(TableTest, DamagedOrForeignIndexFileIsReportedAsDamaged) {
  if (IsServer()) {
    // No file to copy or overwrite on the server; its counterpart is an index definition that
    // does not fit the table.
    ServerSql("UPDATE qorv_indexes SET expression = 'NOSUCHFIELD' WHERE tag = 'AMOUNT'");
    try {
      B().Open(path_);
      FAIL();
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.code(), code::kIndexDamaged);
    }
    return;
  }
  const std::string other = dir_ / "OTHER.ADT";
  B().Create(other, kPatientFields);
  {
    auto t = B().Open(other, Opt(true));
    t->CreateIndex({"PRIMARY", "ID", "", 0});
  }
  // This is a well-formed index file, but it belongs to another table with the same fields, so its
  // presence alone must not satisfy the open.
  std::filesystem::copy_file(B().IndexFilePath(other), B().IndexFilePath(path_),
                             std::filesystem::copy_options::overwrite_existing);
  try {
    B().Open(path_);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.code(), code::kIndexDamaged);
  }
  std::ofstream(B().IndexFilePath(path_), std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
  try {
    B().Open(path_);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.code(), code::kIndexDamaged);
  }
}

TEST_P(TableTest, ProgressCallbackCanStopAnIndexBuild) {
  auto t = B().Open(path_, Opt(true));
  int calls = 0;
  SetProgressCallback([&](int percent) {
    ++calls;
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
    // Returning true asks the build to stop.
    return true;
  });
  try {
    t->CreateIndex({"MRUN", "MRUN", "", 0});
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.code(), code::kAborted);
    EXPECT_EQ(LastError().code, code::kAborted);
  }
  // The callback refers to the local counter and would also stop the second build, so it is
  // removed first.
  ClearProgressCallback();
  EXPECT_GT(calls, 0);
  // The stopped build leaves no index behind, so the same tag can be created again.
  EXPECT_EQ(t->IndexOrder("MRUN"), -1);
  EXPECT_EQ(t->IndexCount(), 4u);
  t->CreateIndex({"MRUN", "MRUN", "", 0});
  EXPECT_EQ(t->IndexCount(), 5u);
}

TEST_P(TableTest, EncryptRightAfterAnIndexIsBuiltInTheSameOpen) {
  const std::string path = dir_ / "FRESH.ADT";
  B().Create(path, {{"NAME", FieldType::Char, 10, 0}});
  {
    auto t = B().Open(path, Opt(true, ""));
    t->CreateIndex({"NAME", "NAME", "", 0});
    t->Append();
    t->Set("NAME", T("ZED"));
    t->Post();
    // Encryption happens while this handle still has its new index and record; the key must be
    // findable both here and after reopening.
    t->EnableEncryption("s3cret");
    t->EncryptTable();
    t->SelectIndex("NAME");
    EXPECT_TRUE(t->FindKey({T("ZED")}));
  }
  auto t = B().Open(path, Opt(false, "s3cret"));
  EXPECT_TRUE(t->IsEncrypted());
  t->SelectIndex("NAME");
  EXPECT_TRUE(t->FindKey({T("ZED")}));
}

TEST_P(TableTest, EncryptInPlaceThenOnlyThePasswordOpensIt) {
  {
    // A password given for a table that is not encrypted yet does not prevent the open.
    auto t = B().Open(path_, Opt(true, "s3cret"));
    EXPECT_FALSE(t->IsEncrypted());
    t->EnableEncryption("s3cret");
    t->EncryptTable();
    EXPECT_TRUE(t->IsEncrypted());
    t->SelectIndex("NAMEDATE");
    EXPECT_TRUE(t->FindKey({T("ZED")}));
  }
  if (!IsServer()) {
    std::ifstream in(path_, std::ios::binary);
    std::string head(16, '\0');
    in.read(head.data(), 16);
    // A plain SQLite file starts with this text. The comparison takes 15 characters, leaving out
    // the zero byte that ends it in the file.
    EXPECT_NE(head.substr(0, 15), "SQLite format 3");
  }
  for (const char* password : {"", "wrong"}) {
    try {
      B().Open(path_, Opt(false, password));
      FAIL() << password;
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.code(), code::kBadPassword);
      EXPECT_NE(std::string(e.what()).find("PATIENT.ADT"), std::string::npos);
    }
  }
  auto t = B().Open(path_, Opt(false, "s3cret"));
  EXPECT_TRUE(t->IsEncrypted());
  t->SelectIndex("AMOUNT");
  EXPECT_EQ(Walk(*t, "AMOUNT").size(), 6u);
}

TEST_P(BackendTest, NamesMatchWithoutRegardToCaseAndCreateRefusesToOverwrite) {
  TempFolder dir;
  B().Create(dir / "SYS.ADT", {{"DOMAIN", FieldType::Char, 5, 0}});
  EXPECT_TRUE(B().Exists(dir / "sys.adt"));
  EXPECT_FALSE(B().Exists(dir / "users.adt"));
  auto t = B().Open(dir / "Sys.Adt");
  // The path keeps the spelling used at creation, not the one given to Open.
  EXPECT_EQ(t->Path(), dir / "SYS.ADT");
  EXPECT_THROW(B().Create(dir / "SYS.ADT", {{"X", FieldType::Char, 1, 0}}), EDatabaseError);
  EXPECT_THROW(B().Create(dir / "BAD.ADT", {{"X", FieldType::Char, 0, 0}}), EDatabaseError);
  // The zero-length field is refused before anything is left on disk or server.
  EXPECT_FALSE(B().Exists(dir / "BAD.ADT"));
}

TEST_P(BackendTest, ShowDeletedShowsDeletedRecordsInNaturalOrder) {
  TempFolder dir;
  B().Create(dir / "T.ADT", {{"A", FieldType::Char, 3, 0}});
  auto t = B().Open(dir / "T.ADT");
  for (const char* v : {"x", "y", "z"}) {
    t->Append();
    t->Set(0, T(v));
    t->Post();
  }
  t->GoTo(2);
  t->Delete();
  SetShowDeleted(true);
  t->First();
  int n = 0;
  for (; !t->Eof(); t->Next()) ++n;
  // The setting is global, so it is reset before the check and the second count sees deleted
  // records hidden again.
  SetShowDeleted(false);
  EXPECT_EQ(n, 3);
  t->First();
  n = 0;
  for (; !t->Eof(); t->Next()) ++n;
  EXPECT_EQ(n, 2);
}

} // namespace

namespace {

// Files this process has open, by their paths.
std::vector<std::string> OpenFilesOfProcess() {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(entry.path(), ec);
    if (!ec) out.push_back(target.string());
  }
  return out;
}

TEST_P(TableTest, ClosingLeavesNoFileOfTheTableOpen) {
  // With no tables cached, closing the handle has to release its files or session at once.
  SetCachedTables(0);
  if (IsServer()) {
    // What an open table holds on the server is its session (and the session's locks). The
    // server ends a session a moment after its client closed it: the count is awaited.
    const auto sessionsBecome = [](int expected) {
      int n = -1;
      for (int i = 0; i < 500 && n != expected; ++i) {
        if (i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        n = std::stoi(ServerSql("SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client backend'"
                                " AND datname = current_database() AND pid <> pg_backend_pid()"));
      }
      return n;
    };
    {
      auto t = B().Open(path_);
      t->SelectIndex("NAMEDATE");
      t->Last();
      EXPECT_EQ(sessionsBecome(1), 1);
    }
    EXPECT_EQ(sessionsBecome(0), 0);
    return;
  }
  {
    auto t = B().Open(path_);
    t->SelectIndex("NAMEDATE");
    t->Last();
    const auto open = OpenFilesOfProcess();
    // Proves that the listing does show an open table; otherwise finding nothing after the close
    // would mean little.
    EXPECT_NE(std::find(open.begin(), open.end(), path_), open.end());
  }
  for (const std::string& f : OpenFilesOfProcess()) EXPECT_EQ(f.find(dir_.Path()), std::string::npos) << f;
}

} // namespace

// TableTest derives from BackendTest, but each parameterized suite needs its own instantiation.
QORV_ALL_BACKENDS(TableTest);
QORV_ALL_BACKENDS(BackendTest);
