// A settings memo read as "key=value" lines, with the typed readers the settings classes use
// (SettingStr, SettingBool, SettingInt, SettingFloat). The table layer's own readers have the
// same names and meaning, so a settings class reads from either.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The memo text split into lines at CR LF, LF or CR (a final line end adds no empty line).
std::vector<std::string> SplitMemoLines(std::string_view text);
// The lines joined with CR LF.
std::string JoinMemoLines(const std::vector<std::string>& lines);

// The value of the first line whose key (before its first "=") equals key without regard to
// case; empty when there is none. Lines without "=" never match.
std::string MemoValue(const std::vector<std::string>& lines, std::string_view key);

class SettingsMemo {
public:
  SettingsMemo() = default;
  explicit SettingsMemo(std::string_view memoText) : lines_(SplitMemoLines(memoText)) {}
  explicit SettingsMemo(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  const std::vector<std::string>& Lines() const { return lines_; }

  // An empty value and an absent line both mean "not set" and give the default.
  std::string SettingStr(std::string_view key, const std::string& defaultValue) const;
  // "1" true, "0" false, not set or anything else the default.
  bool SettingBool(std::string_view key, bool defaultValue) const;
  // Not set: the default; otherwise the value read as an integer, 0 when it is none.
  int SettingInt(std::string_view key, int defaultValue) const;
  // Not set: the default; otherwise the value read as a decimal number, 0 when it is none.
  double SettingFloat(std::string_view key, double defaultValue) const;

private:
  std::vector<std::string> lines_;
};

namespace settings_text {
// Trailing blanks removed, leading blanks skipped, optional sign, "$" for hexadecimal; 0 when
// the text is no integer or does not fit.
int ToInt(std::string_view text);
// Trailing blanks removed; "." and "-." get a "0" in front of the point, a trailing "." is
// dropped; 0 when the text is no decimal number.
double ToFloat(std::string_view text);
// Letters a-z upper-cased (Windows-1252 letters included).
std::string Upper(std::string_view text);
// Characters up to blank removed at both ends.
std::string Trim(std::string_view text);
} // namespace settings_text
