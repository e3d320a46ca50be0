// INI files with Windows profile semantics.
#include "platform/Ini.h"

#include "platform/FileSystem.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <strings.h>
#include <unistd.h>

namespace {

// Reads and edits settings as a list of text lines. Each call loads the file afresh, finds the
// section's range of lines and then the key within it, so nothing is cached between calls. A
// change touches only the lines concerned and then writes the whole list back, which keeps
// comments, blank lines and unrecognised lines in their places. Loading and saving both resolve
// the file name without regard to case, so they meet the same file.
struct Parsed {
  std::vector<std::string> lines;
  std::string lineEnd = "\r\n";
  bool exists = false;
};

// The sizes must match first, so "Key" does not match "Keys".
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

Parsed Load(const std::string& fileName) {
  Parsed parsed;
  std::ifstream in(ResolveFileNameCase(fileName), std::ios::binary);
  if (!in) return parsed;
  parsed.exists = true;
  std::ostringstream content;
  content << in.rdbuf();
  const std::string text = content.str();
  // The first line feed decides the line end for the whole file when it is saved; a file without
  // one, or a missing file, gets "\r\n".
  const auto firstLf = text.find('\n');
  if (firstLf != std::string::npos && (firstLf == 0 || text[firstLf - 1] != '\r'))
    parsed.lineEnd = "\n";
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      parsed.lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  // A last line without a line end still counts, and saving gives it one. A file that does end in
  // a line feed gains no extra empty line here.
  if (!line.empty()) {
    if (line.back() == '\r') line.pop_back();
    parsed.lines.push_back(line);
  }
  return parsed;
}

// The section name when the line is a section header.
std::optional<std::string> SectionOf(const std::string& line) {
  const std::string trimmed = TrimChars(line);
  if (trimmed.size() < 2 || trimmed.front() != '[') return std::nullopt;
  // Text after the bracket is ignored: "[Main] x" names the section "Main". A line such as "[Main"
  // is neither a header nor, in EntryOf, a key line.
  const auto close = trimmed.find(']');
  if (close == std::string::npos) return std::nullopt;
  return TrimChars(trimmed.substr(1, close - 1));
}

// The key and value when the line is a key line (comments start with ";").
std::optional<std::pair<std::string, std::string>> EntryOf(const std::string& line) {
  const std::string trimmed = TrimChars(line);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return std::nullopt;
  // The first "=" splits the line, so "a=b=c" is key "a" with value "b=c".
  const auto equals = trimmed.find('=');
  if (equals == std::string::npos) return std::nullopt;
  std::string value = TrimChars(trimmed.substr(equals + 1));
  // Windows strips one pair of matching quotes round a value.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::make_pair(TrimChars(trimmed.substr(0, equals)), value);
}

// Index range [begin, end) of the section's body, when the section exists.
std::optional<std::pair<size_t, size_t>> FindSection(const std::vector<std::string>& lines,
                                                      const std::string& section) {
  // The first section of that name wins. For the lines "[A]", "x=1", "[B]", section A has the
  // range [1, 2); a header followed directly by another gives an empty range.
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionOf(lines[i]);
    if (!name || !SameText(*name, section)) continue;
    size_t end = i + 1;
    while (end < lines.size() && !SectionOf(lines[end])) ++end;
    return std::make_pair(i + 1, end);
  }
  return std::nullopt;
}

std::optional<size_t> FindKey(const std::vector<std::string>& lines,
                              std::pair<size_t, size_t> body, const std::string& key) {
  // With duplicate keys the first one counts, for reading, replacing and deleting alike.
  for (size_t i = body.first; i < body.second; ++i) {
    const auto entry = EntryOf(lines[i]);
    if (entry && SameText(entry->first, key)) return i;
  }
  return std::nullopt;
}

// Accepts an optional sign, then decimal digits, or hexadecimal ones after "$" or "0x": "-$1F"
// gives -31. The whole text must be a number, so "12 px" gives nothing.
std::optional<long long> ParseInteger(const std::string& text) {
  if (text.empty()) return std::nullopt;
  size_t pos = 0;
  bool negative = false;
  if (text[pos] == '-' || text[pos] == '+') negative = text[pos++] == '-';
  int base = 10;
  if (pos < text.size() && text[pos] == '$') {
    base = 16;
    ++pos;
  } else if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    base = 16;
    pos += 2;
  }
  // A sign or prefix without digits, such as "-" or "0x", is no number.
  if (pos >= text.size()) return std::nullopt;
  long long value = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value * base + digit;
    // Testing after each digit ends the loop long before value could overflow, however long the
    // text is.
    if (value > 0xFFFFFFFFLL) return std::nullopt;
  }
  return negative ? -value : value;
}

void Save(const std::string& requestedName, const Parsed& parsed) {
  const std::string fileName = ResolveFileNameCase(requestedName);
  // Written beside the file and renamed over it, so a crash never leaves half a file.
  const std::string temporary = fileName + ".~" + std::to_string(getpid());
  {
    // The stream lives in a block of its own, so the file is closed before it is renamed.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    for (const auto& line : parsed.lines) out << line << parsed.lineEnd;
    // Flushing brings out write errors still hidden in the buffer, such as a full disk, before the
    // test below.
    out.flush();
    if (!out) {
      std::remove(temporary.c_str());
      throw std::runtime_error("Unable to write " + fileName);
    }
  }
  if (std::rename(temporary.c_str(), fileName.c_str()) != 0) {
    // Saved first because remove may change errno.
    const int error = errno;
    std::remove(temporary.c_str());
    throw std::runtime_error("Unable to write " + fileName + ": " + std::strerror(error));
  }
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
  const Parsed parsed = Load(fileName_);
  const auto body = FindSection(parsed.lines, section);
  if (!body) return defaultValue;
  const auto index = FindKey(parsed.lines, *body, key);
  if (!index) return defaultValue;
  return EntryOf(parsed.lines[*index])->second;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key,
                          int defaultValue) const {
  // A missing key, an empty value and text that is no number all lead to the default.
  const auto value = ParseInteger(ReadString(section, key, ""));
  // Values above the int range wrap: "0xFFFFFFFF" reads as -1.
  return value ? static_cast<int>(*value) : defaultValue;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key,
                        bool defaultValue) const {
  // Only numbers count, and a non-zero one is true; a word such as "yes" gives the default.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  // A line break would start a line of its own making (a section or a key); other control
  // bytes have no place in a settings file either.
  for (const std::string* text : {&section, &key, &value})
    if (std::any_of(text->begin(), text->end(),
                    [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
      throw std::runtime_error("The value of \"" + key + "\" cannot be written to " + fileName_ +
                               ": it holds a line break or another control character");
  Parsed parsed = Load(fileName_);
  const std::string line = key + "=" + value;
  const auto body = FindSection(parsed.lines, section);
  // A missing section is added at the end of the file, followed by its first key.
  if (!body) {
    parsed.lines.push_back("[" + section + "]");
    parsed.lines.push_back(line);
  } else if (const auto index = FindKey(parsed.lines, *body, key)) {
    // The whole line is replaced, including any spaces or quotes it had round the old value.
    parsed.lines[*index] = line;
  } else {
    // After the section's last non-blank line, so blank separators stay between sections.
    size_t at = body->second;
    while (at > body->first && TrimChars(parsed.lines[at - 1]).empty()) --at;
    // With "[A]", "x=1", "", "[B]" the range of A ends at 3, the blank line moves the position
    // back to 2, and the new key lands directly after "x=1".
    parsed.lines.insert(parsed.lines.begin() + static_cast<long>(at), line);
  }
  Save(fileName_, parsed);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(const std::string& section) const {
  return FindSection(Load(fileName_).lines, section).has_value();
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
  const Parsed parsed = Load(fileName_);
  const auto body = FindSection(parsed.lines, section);
  return body && FindKey(parsed.lines, *body, key).has_value();
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> keys;
  const Parsed parsed = Load(fileName_);
  const auto body = FindSection(parsed.lines, section);
  if (!body) return keys;
  // Keys come in file order, as spelled there, with duplicates kept.
  for (size_t i = body->first; i < body->second; ++i)
    if (const auto entry = EntryOf(parsed.lines[i])) keys.push_back(entry->first);
  return keys;
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
  Parsed parsed = Load(fileName_);
  const auto body = FindSection(parsed.lines, section);
  // When there is nothing to delete, the file is not rewritten.
  if (!body) return;
  const auto index = FindKey(parsed.lines, *body, key);
  if (!index) return;
  parsed.lines.erase(parsed.lines.begin() + static_cast<long>(*index));
  Save(fileName_, parsed);
}
