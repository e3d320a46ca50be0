// STDynArray: a growable map from names (compared without regard to case) to values, holding one
// record's field values by field name, in name order or in insertion order.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "util/Variant.h"

class ESTDynArrayError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class STDynArray {
public:
  static constexpr int kInitialCapacity = 10;

  // Values are converted to valueType when stored (Any keeps them as they are). With
  // insertionOrder the entries keep the order they were added in; otherwise they are sorted
  // by name and found by bisection.
  explicit STDynArray(VarType valueType = VarType::Any, bool insertionOrder = false);
  ~STDynArray();
  STDynArray(const STDynArray&) = default;
  STDynArray& operator=(const STDynArray&) = default;

  void Clear();
  // Grows to n entries when n is larger than the capacity; never shrinks.
  void SetCapacity(int n);
  int Capacity() const { return capacity_; }

  float AllocGrowthRate() const { return growthRate_; }
  // Raises "AllocGrowthRate must be between 1 and 10" outside 1..10.
  void SetAllocGrowthRate(float rate);

  // True and the 1-based position of name, or false and the position where it belongs.
  bool Find(std::string_view name, int& position) const;
  // Stores or replaces; a value that cannot be converted raises "Invalid STDynArray
  // assignment: " + the value as text and leaves the array as it was.
  void SetValue(const std::string& name, const Variant& value);
  // The stored value; the empty text when the name is missing or its value is null.
  Variant GetValue(std::string_view name) const;
  // By 0-based position; raise "Index is out of range" outside 0..Count()-1.
  std::string GetName(int index) const;
  Variant GetValueAt(int index) const;
  int Count() const { return count_; }

  bool InsertionOrder() const { return insertionOrder_; }
  VarType ValueType() const { return valueType_; }

private:
  void Resize(int capacity);

  VarType valueType_;
  bool insertionOrder_;
  float growthRate_ = 2.0f;
  int count_ = 0;
  int capacity_ = 0;
  // Indexed by slot (0-based here): the name, value and used mark of each slot.
  std::vector<std::string> names_;
  std::vector<Variant> values_;
  std::vector<int> slotUsed_;
  // order_[p] is the slot of the entry at position p, for p below count_.
  std::vector<int> order_;
};
