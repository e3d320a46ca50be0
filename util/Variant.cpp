// A small variant value for record values held by name.
#include "util/Variant.h"

#include <charconv>
#include <cmath>

#include "util/StrUtils.h"

namespace {

// Parses the whole trimmed text as a base-10 integer. Leftover characters ("12a", "3.0") or a
// value outside long long give an empty result, never a partial or clamped number.
std::optional<long long> ParseInteger(std::string_view text) {
  std::string trimmed = Trim(text);
  if (trimmed.empty()) return std::nullopt;
  const char* first = trimmed.data();
  const char* last = first + trimmed.size();
  // std::from_chars does not accept a leading plus sign, so "+5" would fail without this skip. A
  // lone "+" leaves nothing to parse and still fails.
  if (*first == '+') ++first;
  long long value = 0;
  auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last) return std::nullopt;
  return value;
}

std::optional<double> ParseFloat(std::string_view text) {
  std::string trimmed = Trim(text);
  if (trimmed.empty()) return std::nullopt;
  const char* first = trimmed.data();
  const char* last = first + trimmed.size();
  if (*first == '+') ++first;
  double value = 0;
  auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  // The general format also reads "inf" and "nan", so the finite check is what turns those texts
  // down.
  if (ec != std::errc() || ptr != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

// The case numbers here and in the methods below are positions in the type list of value_, so
// reordering that list means changing every switch.
VarType Variant::Type() const {
  switch (value_.index()) {
    case 1: return VarType::Boolean;
    case 2: return VarType::Integer;
    case 3: return VarType::Float;
    case 4: return VarType::String;
    default: return VarType::Null;
  }
}

std::string Variant::AsString() const {
  switch (value_.index()) {
    case 1: return std::get<bool>(value_) ? "True" : "False";
    case 2: return std::to_string(std::get<long long>(value_));
    case 3: {
      char text[64];
      // The shortest form of a double fits easily in 64 characters. No decimal point is added, so
      // 3.0 becomes "3".
      auto [ptr, ec] = std::to_chars(text, text + sizeof text, std::get<double>(value_));
      return ec == std::errc() ? std::string(text, ptr) : std::string();
    }
    case 4: return std::get<std::string>(value_);
    default: return "";
  }
}

std::optional<bool> Variant::ToBoolean() const {
  switch (value_.index()) {
    case 1: return std::get<bool>(value_);
    case 2: return std::get<long long>(value_) != 0;
    case 3: return std::get<double>(value_) != 0;
    case 4: {
      const std::string& text = std::get<std::string>(value_);
      std::string trimmed = Trim(text);
      if (AnsiSameText(trimmed, "True")) return true;
      if (AnsiSameText(trimmed, "False")) return false;
      // Numeric text counts as well: "0.0" gives false and "2" gives true, while "yes" gives an
      // empty result.
      if (auto number = ParseFloat(trimmed)) return *number != 0;
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

std::optional<long long> Variant::ToInteger() const {
  switch (value_.index()) {
    case 1: return std::get<bool>(value_) ? 1 : 0;
    case 2: return std::get<long long>(value_);
    case 3: {
      // In the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
      double rounded = std::nearbyint(std::get<double>(value_));
      // The limits sit just inside the long long range (about 9.22e18), because casting a double
      // beyond it is undefined.
      if (!std::isfinite(rounded) || rounded < -9.2e18 || rounded > 9.2e18) return std::nullopt;
      return static_cast<long long>(rounded);
    }
    case 4: {
      const std::string& text = std::get<std::string>(value_);
      // Text is not rounded as a real is: the real 2.5 gives 2, but the text "2.5" gives nothing.
      if (auto whole = ParseInteger(text)) return whole;
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

std::optional<double> Variant::ToFloat() const {
  switch (value_.index()) {
    case 1: return std::get<bool>(value_) ? 1.0 : 0.0;
    // Integers beyond 2^53 may lose their last digits here.
    case 2: return static_cast<double>(std::get<long long>(value_));
    case 3: return std::get<double>(value_);
    case 4: return ParseFloat(std::get<std::string>(value_));
    default: return std::nullopt;
  }
}

// On failure out is left untouched. Each result is computed before it is assigned, so out may be
// this same object.
bool Variant::ConvertTo(VarType type, Variant& out) const {
  switch (type) {
    case VarType::Any:
      out = *this;
      return true;
    case VarType::Null:
      if (!IsNull()) return false;
      out = Variant();
      return true;
    case VarType::Boolean: {
      std::optional<bool> value = ToBoolean();
      if (!value) return false;
      out.value_ = *value;
      return true;
    }
    case VarType::Integer: {
      std::optional<long long> value = ToInteger();
      if (!value) return false;
      out.value_ = *value;
      return true;
    }
    case VarType::Float: {
      std::optional<double> value = ToFloat();
      if (!value) return false;
      out.value_ = *value;
      return true;
    }
    case VarType::String:
      // AsString would turn null into "", so null is refused first to keep it distinct from empty
      // text.
      if (IsNull()) return false;
      out.value_ = AsString();
      return true;
  }
  return false;
}
