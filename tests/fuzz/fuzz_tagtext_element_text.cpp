// Fuzz target: the value readers and the escapes on arbitrary names and texts.
#include "util/TagText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool promise) {
  if (!promise) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte gives the length of the name, the rest after the name is the text.
  const std::size_t nameLength = std::min<std::size_t>(data[0] % 32, size - 1);
  const std::string name(reinterpret_cast<const char*>(data + 1), nameLength);
  const std::string text(reinterpret_cast<const char*>(data + 1 + nameLength),
                         size - 1 - nameLength);

  const std::string raw = ElementText(name, text);
  Check(raw.size() <= text.size());
  Check(raw.empty() || text.find(raw) != std::string::npos);
  const std::string value = ElementValue(name, text, "\x01");
  Check(raw.empty() ? value == "\x01" : value.size() <= raw.size());
  (void)ElementInteger(name, text, -1);
  (void)ElementBoolean(name, text, false);
  (void)IsTrueText(text);

  // Escaping is undone exactly, and a written element reads back its value.
  Check(XmlUnescape(XmlEscape(text)) == text);
  if (name.find_first_of("<>/") == std::string::npos && !text.empty()) {
    const std::string line = WriteStringElement(name, text, false);
    Check(ElementValue(name, line, "") == text);
    Check(ElementText(name, line + raw) == XmlEscape(text));
  }
  return 0;
}
