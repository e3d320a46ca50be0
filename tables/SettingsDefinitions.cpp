// Building and reading the settings definition strings.
#include "tables/SettingsDefinitions.h"

// Turns settings entries into text with ";" between the fields, and splits such text back into its
// fields. Writer and reader rely on the same field order, so a new field must be added to both. A
// heading passes through whole and has no fields.
std::string SettingDefinitionString(const SettingSpec& spec) {
  const std::string key = spec.key;
  if (!key.empty() && key[0] == '#') return key;
  std::string s = key;
  for (const char* part : {spec.caption, spec.type, spec.length, spec.flag1, spec.flag2,
                           spec.defaultValue, spec.help}) {
    s += ';';
    s += part;
  }
  return s;
}

std::vector<std::string> SettingDefinitionStrings(std::span<const SettingSpec> specs) {
  std::vector<std::string> out;
  out.reserve(specs.size());
  for (const SettingSpec& s : specs) out.push_back(SettingDefinitionString(s));
  return out;
}

bool IsSettingHeading(const std::string& definition) {
  return !definition.empty() && definition[0] == '#';
}

std::optional<SettingDefinitionFields> ParseSettingDefinition(const std::string& definition) {
  if (IsSettingHeading(definition)) return std::nullopt;
  // Targets in the order in which the writer joins them. "K;Cap;b" fills key, caption and type and
  // leaves the rest empty.
  std::string* parts[7];
  SettingDefinitionFields f;
  parts[0] = &f.key;
  parts[1] = &f.caption;
  parts[2] = &f.type;
  parts[3] = &f.length;
  parts[4] = &f.flag1;
  parts[5] = &f.flag2;
  parts[6] = &f.defaultValue;
  std::size_t pos = 0;
  for (std::string* part : parts) {
    const std::size_t semi = definition.find(';', pos);
    if (semi == std::string::npos) {
      *part = definition.substr(pos);
      return f;  // fewer fields: the rest stay empty
    }
    *part = definition.substr(pos, semi - pos);
    pos = semi + 1;
  }
  // Help stays outside the loop so that it may contain ";" itself: "k;c;b;1;;;0;x;y" gives the
  // help text "x;y".
  f.help = definition.substr(pos);
  return f;
}
