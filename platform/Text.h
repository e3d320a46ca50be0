// The few text helpers the platform layer needs below the utilities.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

inline std::string AsciiUpper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// The text without the given characters at either end.
inline std::string TrimChars(const std::string& text, const char* chars = " \t") {
  const auto first = text.find_first_not_of(chars);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(chars) - first + 1);
}

// The text with every control byte (below 32, and 127) written as "\xNN", so that bytes read
// from files or parameters cannot drive a terminal or split a log line.
inline std::string EscapeControlChars(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      escaped += c;
      continue;
    }
    escaped += "\\x";
    escaped += digits[byte >> 4];
    escaped += digits[byte & 0xF];
  }
  return escaped;
}
