// A small variant value (null, boolean, integer, real or text) for record values held by name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

enum class VarType { Null, Boolean, Integer, Float, String, Any };

class Variant {
public:
  Variant() = default;  // null
  Variant(bool value) : value_(value) {}
  Variant(int value) : value_(static_cast<long long>(value)) {}
  Variant(long value) : value_(static_cast<long long>(value)) {}
  Variant(long long value) : value_(value) {}
  Variant(double value) : value_(value) {}
  Variant(std::string value) : value_(std::move(value)) {}
  Variant(std::string_view value) : value_(std::string(value)) {}
  Variant(const char* value) : value_(std::string(value ? value : "")) {}

  static Variant Null() { return Variant(); }

  VarType Type() const;
  bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }

  // The value as text: "" for null, "True"/"False", decimal integers, the shortest real that
  // reads back the same.
  std::string AsString() const;
  // Conversions that may fail (an empty optional): texts must hold the whole number or real,
  // or "True"/"False" for booleans; null converts to nothing.
  std::optional<bool> ToBoolean() const;
  std::optional<long long> ToInteger() const;
  std::optional<double> ToFloat() const;
  // The value as the given type (Any keeps it as it is); false when it cannot be converted.
  bool ConvertTo(VarType type, Variant& out) const;

  bool operator==(const Variant& other) const = default;

private:
  std::variant<std::monostate, bool, long long, double, std::string> value_;
};
