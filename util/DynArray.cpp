// STDynArray: a growable name-to-value map for one record's field values.
#include "util/DynArray.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "util/StrUtils.h"

// Stores each entry in a slot: names_, values_ and slotUsed_ run parallel by slot, while order_
// lists slot numbers by position, so an insertion in the middle shifts integers and not strings or
// variants. Lookups by name and stores both go through Find, which yields the match or the place
// where a new name belongs. SetValue converts, finds, grows when full, opens a gap in order_ and
// then fills a free slot. Entries leave only all together, through Clear.
STDynArray::STDynArray(VarType valueType, bool insertionOrder)
    : valueType_(valueType), insertionOrder_(insertionOrder) {
  Resize(kInitialCapacity);
}

STDynArray::~STDynArray() = default;

// Keeps the four vectors and capacity_ at one length; added slots start unused. Clear relies on
// this after emptying the vectors.
void STDynArray::Resize(int capacity) {
  std::size_t n = static_cast<std::size_t>(capacity);
  names_.resize(n);
  values_.resize(n);
  slotUsed_.resize(n, 0);
  order_.resize(n, 0);
  capacity_ = capacity;
}

void STDynArray::Clear() {
  names_.clear();
  values_.clear();
  slotUsed_.clear();
  order_.clear();
  count_ = 0;
  Resize(kInitialCapacity);
  names_.shrink_to_fit();
  values_.shrink_to_fit();
  slotUsed_.shrink_to_fit();
  order_.shrink_to_fit();
}

void STDynArray::SetCapacity(int n) {
  if (n > capacity_) Resize(n);
}

void STDynArray::SetAllocGrowthRate(float rate) {
  // Written so that a NaN rate is refused as well.
  if (!(rate >= 1.0f && rate <= 10.0f))
    throw ESTDynArrayError("AllocGrowthRate must be between 1 and 10");
  growthRate_ = rate;
}

bool STDynArray::Find(std::string_view name, int& position) const {
  if (insertionOrder_) {
    // Entries are unsorted here, so each is compared; a missing name belongs behind the last one.
    for (int p = 1; p <= count_; ++p) {
      if (AnsiCompareText(names_[static_cast<std::size_t>(order_[p - 1])], name) == 0) {
        position = p;
        return true;
      }
    }
    position = count_ + 1;
    return false;
  }
  // Bisects 1-based positions; for a missing name lo ends at the first greater entry. With A, C, E
  // and the name D, C moves lo to 3, E moves hi to 2, and position is 3.
  int lo = 1, hi = count_;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = AnsiCompareText(names_[static_cast<std::size_t>(order_[mid - 1])], name);
    if (c < 0) {
      lo = mid + 1;
    } else if (c == 0) {
      position = mid;
      return true;
    } else {
      hi = mid - 1;
    }
  }
  position = lo;
  return false;
}

void STDynArray::SetValue(const std::string& name, const Variant& value) {
  // Converting first means a value of the wrong kind changes nothing at all.
  Variant stored;
  if (!value.ConvertTo(valueType_, stored)) throw ESTDynArrayError("Invalid STDynArray assignment: " + value.AsString());

  int position = 0;
  if (Find(name, position)) {
    std::size_t slot = static_cast<std::size_t>(order_[static_cast<std::size_t>(position - 1)]);
    // Names match without regard to case, so a replacement also takes over the new spelling.
    names_[slot] = name;
    values_[slot] = std::move(stored);
    return;
  }

  if (count_ == capacity_) {
    // At the default rate 10 entries become 20. At rate 1 the product stays at count_, so count_ +
    // 1 below supplies the needed slot.
    double grown = std::nearbyint(static_cast<double>(count_) * growthRate_);
    double limit = static_cast<double>(std::numeric_limits<int>::max());
    int target = static_cast<int>(std::min(grown, limit));
    SetCapacity(std::max(target, count_ + 1));
  }

  const std::size_t at = static_cast<std::size_t>(position - 1);
  // Runs from the end downwards, so no slot number is overwritten before it has been moved.
  for (std::size_t p = static_cast<std::size_t>(count_); p > at; --p) order_[p] = order_[p - 1];
  ++count_;

  auto undo = [&] {
    for (std::size_t p = at; p + 1 < static_cast<std::size_t>(count_); ++p) order_[p] = order_[p + 1];
    --count_;
    order_[static_cast<std::size_t>(count_)] = 0;
  };

  auto free = std::find(slotUsed_.begin(), slotUsed_.end(), 0);
  if (free == slotUsed_.end()) {
    undo();
    throw ESTDynArrayError("Unable to find open STDynArray slot - This should be impossible");
  }
  std::size_t slot = static_cast<std::size_t>(free - slotUsed_.begin());
  *free = 1;
  order_[at] = static_cast<int>(slot);
  try {
    names_[slot] = name;
    values_[slot] = std::move(stored);
  } catch (...) {
    *free = 0;
    names_[slot].clear();
    values_[slot] = Variant();
    undo();
    throw ESTDynArrayError("Invalid STDynArray assignment: " + value.AsString());
  }
}

Variant STDynArray::GetValue(std::string_view name) const {
  int position = 0;
  if (!Find(name, position)) return Variant(std::string());
  const Variant& value = values_[static_cast<std::size_t>(order_[static_cast<std::size_t>(position - 1)])];
  return value.IsNull() ? Variant(std::string()) : value;
}

std::string STDynArray::GetName(int index) const {
  if (index < 0 || index >= count_) throw ESTDynArrayError("Index is out of range");
  return names_[static_cast<std::size_t>(order_[static_cast<std::size_t>(index)])];
}

// A stored null comes back as null here, whereas GetValue turns it into the empty text.
Variant STDynArray::GetValueAt(int index) const {
  if (index < 0 || index >= count_) throw ESTDynArrayError("Index is out of range");
  return values_[static_cast<std::size_t>(order_[static_cast<std::size_t>(index)])];
}
