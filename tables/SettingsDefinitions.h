// Settings definitions of the configuration tables: the entries of a settings list as data,
// the definition strings built from them ("key;caption;type;length;flag1;flag2;default;help"),
// the section headings ("#Title:") and the reading of a definition string back into its fields.
#pragma once

#include "util/StrUtils.h"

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

// The expansions of a class's settings list (QORV_SYS_SETTINGS, ...): each setting is written once,
// and its property with the reader's default, its reading and its definition entry all come
// from that one row. A reader is Bool, Int, Float, Str, or Str upper-cased (UpperStr) or trimmed
// (TrimStr) on the way in.
#define QORV_SETTING_TYPE_Bool bool
#define QORV_SETTING_TYPE_Int int
#define QORV_SETTING_TYPE_Float double
#define QORV_SETTING_TYPE_Str std::string
#define QORV_SETTING_TYPE_UpperStr std::string
#define QORV_SETTING_TYPE_TrimStr std::string
#define QORV_SETTING_READ_Bool(r, key, d) r.SettingBool(key, d)
#define QORV_SETTING_READ_Int(r, key, d) r.SettingInt(key, d)
#define QORV_SETTING_READ_Float(r, key, d) r.SettingFloat(key, d)
#define QORV_SETTING_READ_Str(r, key, d) r.SettingStr(key, d)
#define QORV_SETTING_READ_UpperStr(r, key, d) AnsiUpperCase(r.SettingStr(key, d))
#define QORV_SETTING_READ_TrimStr(r, key, d) Trim(r.SettingStr(key, d))

#define QORV_SETTING_PROPERTY(name, reader, readerDefault, key, ...) \
  QORV_SETTING_TYPE_##reader name = readerDefault;
#define QORV_SETTING_READ(name, reader, readerDefault, key, ...) \
  name = QORV_SETTING_READ_##reader(r, key, readerDefault);
#define QORV_SETTING_SKIP(...)
#define QORV_SETTING_SPEC(name, reader, readerDefault, ...) {__VA_ARGS__},
#define QORV_SETTING_SPEC_ONLY(...) {__VA_ARGS__},
#define QORV_SETTING_HEADING(heading) {heading},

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
