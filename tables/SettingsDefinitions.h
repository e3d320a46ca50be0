// Settings definitions of the configuration tables: the entries of a settings list as data,
// the definition strings built from them ("key;caption;type;length;flag1;flag2;default;help"),
// the section headings ("#Title:") and the reading of a definition string back into its fields.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

// One entry of a settings list. A key beginning with "#" is a section heading: the key is then
// the whole entry and the other members are unused.
struct SettingSpec {
  const char* key;
  const char* caption = "";
  const char* type = "";    // "b" yes/no, "c" character, "n" numeric
  const char* length = "";
  const char* flag1 = "";
  const char* flag2 = "";
  const char* defaultValue = "";
  const char* help = "";
};

// The definition string of an entry; a heading gives its own text.
std::string SettingDefinitionString(const SettingSpec& spec);
// The definition strings of a list, in order.
std::vector<std::string> SettingDefinitionStrings(std::span<const SettingSpec> specs);

// A heading is a definition whose first character is "#".
bool IsSettingHeading(const std::string& definition);

struct SettingDefinitionFields {
  std::string key, caption, type, length, flag1, flag2, defaultValue, help;
};
// The eight fields of a definition string; the help text is everything after the seventh ";".
// A heading is no setting: nullopt.
std::optional<SettingDefinitionFields> ParseSettingDefinition(const std::string& definition);
