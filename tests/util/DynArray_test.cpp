// Tests of STDynArray: both orders, growth, the error messages and failed stores.
#include "util/DynArray.h"

#include "util/StrUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Turns the outcome of a call into text, so one comparison checks both that the error was raised
// and how it is worded. A call that returns normally gives "(no error)", which matches no expected
// message. An exception that is not an ESTDynArrayError is not caught here and fails the test.
std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ESTDynArrayError& e) {
    return e.what();
  }
  return "(no error)";
}

// Collects the names by position, counted from 0, so the result shows whichever order the array
// keeps.
std::vector<std::string> Names(const STDynArray& array) {
  std::vector<std::string> names;
  for (int i = 0; i < array.Count(); ++i) names.push_back(array.GetName(i));
  return names;
}

TEST(STDynArray, CreatedEmptyWithCapacity10AndRate2) {
  STDynArray array;
  EXPECT_EQ(array.Count(), 0);
  EXPECT_EQ(array.Capacity(), 10);
  EXPECT_FLOAT_EQ(array.AllocGrowthRate(), 2.0f);
  EXPECT_FALSE(array.InsertionOrder());
}

TEST(STDynArray, SameNameInOtherCaseReplacesAndRespells) {
  STDynArray array;
  array.SetValue("Site", "A");
  array.SetValue("SITE", "B");
  EXPECT_EQ(array.Count(), 1);
  EXPECT_EQ(array.GetName(0), "SITE");
  EXPECT_EQ(array.GetValue("site").AsString(), "B");
}

// The second constructor argument picks the order: false sorts by name, true keeps the order of
// storing. With b, a, c stored, position 0 is therefore "a" in one array and "b" in the other.
TEST(STDynArray, SortedAndInsertionOrders) {
  STDynArray sorted(VarType::Any, false);
  STDynArray inserted(VarType::Any, true);
  for (const char* name : {"b", "a", "c"}) {
    sorted.SetValue(name, name);
    inserted.SetValue(name, name);
  }
  EXPECT_EQ(Names(sorted), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(Names(inserted), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(sorted.GetValueAt(0).AsString(), "a");
  EXPECT_EQ(inserted.GetValueAt(0).AsString(), "b");
}

TEST(STDynArray, FindGivesThePositionWhereANameBelongs) {
  STDynArray sorted;
  for (const char* name : {"B", "D", "F"}) sorted.SetValue(name, 1);
  int position = 0;
  // Find counts positions from 1, while GetName and GetValueAt count from 0. On a miss it gives
  // the place where the name would go: "E" belongs between "D" at 2 and "F" at 3, so 3, and "Z"
  // goes past the end, so 4.
  EXPECT_TRUE(sorted.Find("d", position));
  EXPECT_EQ(position, 2);
  EXPECT_FALSE(sorted.Find("E", position));
  EXPECT_EQ(position, 3);
  EXPECT_FALSE(sorted.Find("A", position));
  EXPECT_EQ(position, 1);
  EXPECT_FALSE(sorted.Find("Z", position));
  EXPECT_EQ(position, 4);

  // In insertion order a missing name belongs at the end whatever its letters, so with two names
  // stored the answer is 3.
  STDynArray inserted(VarType::Any, true);
  for (const char* name : {"F", "B"}) inserted.SetValue(name, 1);
  EXPECT_TRUE(inserted.Find("b", position));
  EXPECT_EQ(position, 2);
  EXPECT_FALSE(inserted.Find("A", position));
  EXPECT_EQ(position, 3);
}

TEST(STDynArray, EleventhNameGrowsTheCapacityTo20) {
  STDynArray array;
  // Ten names just fill the starting capacity. Only the next new name grows it, by the default
  // rate: 10 × 2 = 20.
  for (int i = 0; i < 10; ++i) array.SetValue("F" + std::to_string(i), i);
  EXPECT_EQ(array.Capacity(), 10);
  array.SetValue("F10", 10);
  EXPECT_EQ(array.Capacity(), 20);
  EXPECT_EQ(array.Count(), 11);
  array.SetValue("f10", 11);  // a replacement does not grow
  EXPECT_EQ(array.Capacity(), 20);
}

TEST(STDynArray, GrowthRateRoundsAndGrowsAtLeastByOne) {
  STDynArray array;
  array.SetAllocGrowthRate(1.0f);
  for (int i = 0; i < 11; ++i) array.SetValue("N" + std::to_string(i), i);
  EXPECT_EQ(array.Capacity(), 11);  // 10 × 1 = 10, so count + 1
  STDynArray wide;
  wide.SetAllocGrowthRate(1.56f);
  for (int i = 0; i < 11; ++i) wide.SetValue("N" + std::to_string(i), i);
  EXPECT_EQ(wide.Capacity(), 16);  // 15.6 to the nearest integer
}

TEST(STDynArray, DataModuleSettings) {
  STDynArray array(VarType::Any, false);
  array.SetCapacity(25);
  array.SetAllocGrowthRate(5);
  // The first 25 names fit the capacity set above; the 26th grows it to 25 × 5 = 125.
  for (int i = 0; i < 26; ++i) array.SetValue("N" + std::to_string(i), i);
  EXPECT_EQ(array.Capacity(), 125);
  array.SetCapacity(3);  // never shrinks
  EXPECT_EQ(array.Capacity(), 125);
}

TEST(STDynArray, GrowthRateOutsideRangeKeepsTheOldRate) {
  STDynArray array;
  array.SetAllocGrowthRate(3.0f);
  // NaN needs its own case: comparisons such as "rate < 1" and "rate > 10" are both false for it,
  // so a check written that way would accept it.
  for (float bad : {0.5f, 0.0f, -2.0f, 10.5f, std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_EQ(ErrorOf([&] { array.SetAllocGrowthRate(bad); }),
              "AllocGrowthRate must be between 1 and 10");
    EXPECT_FLOAT_EQ(array.AllocGrowthRate(), 3.0f);
  }
  array.SetAllocGrowthRate(10.0f);
  EXPECT_FLOAT_EQ(array.AllocGrowthRate(), 10.0f);
}

TEST(STDynArray, MissingOrNullValueReadsAsEmptyText) {
  STDynArray array;
  // This name is stored with a null, unlike the one never stored below. GetValue answers both with
  // an empty string value, so only GetValueAt can tell a stored null.
  array.SetValue("N", Variant::Null());
  Variant missing = array.GetValue("never stored");
  EXPECT_FALSE(missing.IsNull());
  EXPECT_EQ(missing.Type(), VarType::String);
  EXPECT_EQ(missing.AsString(), "");
  EXPECT_EQ(array.GetValue("n").Type(), VarType::String);
  EXPECT_TRUE(array.GetValueAt(0).IsNull());  // by position the null itself
}

TEST(STDynArray, IndexOutOfRange) {
  STDynArray array;
  array.SetValue("a", 1);
  EXPECT_EQ(ErrorOf([&] { array.GetName(1); }), "Index is out of range");
  EXPECT_EQ(ErrorOf([&] { array.GetName(-1); }), "Index is out of range");
  EXPECT_EQ(ErrorOf([&] { array.GetValueAt(1); }), "Index is out of range");
  EXPECT_EQ(array.GetName(0), "a");
}

TEST(STDynArray, ClearStartsAfresh) {
  STDynArray array;
  // Thirty names take two growths, 10 to 20 to 40, so Clear has to give up capacity as well as
  // names. The second filling stores doubled values, and 58 for "n29" (29 × 2) shows that no old
  // value came back.
  for (int i = 0; i < 30; ++i) array.SetValue("N" + std::to_string(i), i);
  EXPECT_GT(array.Capacity(), 10);
  array.Clear();
  EXPECT_EQ(array.Count(), 0);
  EXPECT_EQ(array.Capacity(), 10);
  EXPECT_EQ(array.GetValue("N1").AsString(), "");
  for (int i = 0; i < 30; ++i) array.SetValue("N" + std::to_string(i), i * 2);
  EXPECT_EQ(array.Count(), 30);
  EXPECT_EQ(array.GetValue("n29").ToInteger(), 58);
}

TEST(STDynArray, FailedStoreLeavesTheArrayAsItWas) {
  STDynArray array(VarType::Integer, false);
  // The array is filled to its capacity on purpose. Storing "Extra" would need a growth, so a
  // capacity still at 10 afterwards shows that a failed conversion leaves no trace of one.
  for (int i = 0; i < 10; ++i) array.SetValue("N" + std::to_string(i), i);
  std::vector<std::string> before = Names(array);
  EXPECT_EQ(ErrorOf([&] { array.SetValue("Extra", "not a number"); }),
            "Invalid STDynArray assignment: not a number");
  EXPECT_EQ(ErrorOf([&] { array.SetValue("N3", "x"); }), "Invalid STDynArray assignment: x");
  // A null does not convert to an integer, and as its text is empty, nothing follows the colon in
  // the message.
  EXPECT_EQ(ErrorOf([&] { array.SetValue("N4", Variant::Null()); }),
            "Invalid STDynArray assignment: ");
  EXPECT_EQ(Names(array), before);
  EXPECT_EQ(array.Count(), 10);
  EXPECT_EQ(array.Capacity(), 10);
  EXPECT_EQ(array.GetValue("N3").ToInteger(), 3);
  int position = 0;
  EXPECT_FALSE(array.Find("Extra", position));
  array.SetValue("Extra", "42");  // converted to the array's type
  EXPECT_EQ(array.GetValue("extra").Type(), VarType::Integer);
  EXPECT_EQ(array.GetValue("extra").ToInteger(), 42);
}

TEST(STDynArray, TypedArraysConvert) {
  STDynArray text(VarType::String, true);
  text.SetValue("i", 12);
  text.SetValue("b", true);
  text.SetValue("f", 2.5);
  EXPECT_EQ(text.GetValue("i"), Variant("12"));
  EXPECT_EQ(text.GetValue("b"), Variant("True"));
  EXPECT_EQ(text.GetValue("f"), Variant("2.5"));
  STDynArray flags(VarType::Boolean, true);
  flags.SetValue("yes", "true");
  flags.SetValue("no", 0);
  EXPECT_EQ(flags.GetValue("yes"), Variant(true));
  EXPECT_EQ(flags.GetValue("no"), Variant(false));
  EXPECT_THROW(flags.SetValue("bad", "maybe"), ESTDynArrayError);
}

TEST(STDynArray, ManyNamesStaySortedAndFindable) {
  STDynArray array;
  array.SetAllocGrowthRate(1.3f);
  std::vector<std::string> names;
  // 7919 shares no factor with 1000, so the 500 remainders all differ and the count of 500 below
  // holds. A repeated name would replace an entry instead of adding one.
  for (int i = 0; i < 500; ++i) names.push_back("Field" + std::to_string(i * 7919 % 1000));
  std::mt19937 random(3);
  std::shuffle(names.begin(), names.end(), random);
  for (const std::string& name : names) array.SetValue(name, name);
  ASSERT_EQ(array.Count(), 500);
  // Strictly less, not less or equal: this also rules out two neighbours whose names differ only
  // in letter case.
  for (int i = 1; i < array.Count(); ++i)
    EXPECT_LT(AnsiCompareText(array.GetName(i - 1), array.GetName(i)), 0);
  for (const std::string& name : names) EXPECT_EQ(array.GetValue(name).AsString(), name);
}

TEST(Variant, TextForms) {
  EXPECT_EQ(Variant().AsString(), "");
  EXPECT_EQ(Variant(true).AsString(), "True");
  EXPECT_EQ(Variant(-5).AsString(), "-5");
  EXPECT_EQ(Variant(0.1).AsString(), "0.1");
  EXPECT_EQ(Variant("x").AsString(), "x");
  // Text with a fraction has no integer value, although the number 2.5 below is rounded to one.
  // Values too large for the target type give no value instead of a clipped one.
  EXPECT_FALSE(Variant("1.5").ToInteger().has_value());
  EXPECT_EQ(Variant(" 7 ").ToInteger(), 7);
  EXPECT_EQ(Variant(2.5).ToInteger(), 2);  // to the nearest even, as variant conversions do
  EXPECT_FALSE(Variant(1e300).ToInteger().has_value());
  EXPECT_FALSE(Variant("1e999").ToFloat().has_value());
}

}  // namespace
