// Shared helpers of the engine tests: a private folder per test and a row of values.
#pragma once

#include "db/engine/Expression.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace enginetest {

// Engine tests get a folder of their own, removed with everything in it when the object goes, and
// short makers for typed values, which Row can serve by field number.
class TempFolder {
public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qorv-engine-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern + "/";
  }
  ~TempFolder() {
    std::error_code ec;
    // Access is restored first, in case a test took it away; errors are ignored because a
    // destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

private:
  std::string path_;
};

class Row : public engine::RowReader {
public:
  explicit Row(std::vector<engine::Value> values) : values_(std::move(values)) {}
  // A field number out of range, negative ones included, throws std::out_of_range.
  engine::Value FieldValue(int field) const override { return values_.at(static_cast<size_t>(field)); }

private:
  std::vector<engine::Value> values_;
};

inline engine::Value T(const std::string& s) { return engine::Value::OfText(s); }
inline engine::Value N(double d) { return engine::Value::OfNumber(d); }
inline engine::Value D(int y, int m, int d) { return engine::Value::OfDate(engine::DayNumber(y, m, d)); }
inline engine::Value L(bool b) { return engine::Value::OfLogical(b); }

} // namespace enginetest
