// Fuzz target: the element reader and the tag scanner on arbitrary bytes.
#include "util/TagText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool promise) {
  if (!promise) std::abort();
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // Walk the text as a list of elements, as the message layer does.
  std::string remaining = text;
  for (int guard = 0; guard <= static_cast<int>(text.size()); ++guard) {
    const TagElement e = ReadElement(remaining);
    if (e.status != "OK") {
      Check(e.name.empty() && e.content.empty() && e.rest.empty());
      break;
    }
    Check(!e.status.empty());
    Check(e.name.size() <= MaxTagNameLength);
    Check(e.rest.size() < remaining.size());
    Check(EndsWith(remaining, e.rest));
    // "<" name ">" content "</" name ">" rest
    Check(e.content.size() + e.rest.size() + 5 <= remaining.size());
    remaining = e.rest;
  }

  // The tag scanner always moves forward until it reports the end.
  std::size_t position = 1;
  for (std::size_t guard = 0; guard <= text.size() + 1; ++guard) {
    const std::size_t before = position;
    const TagInfo tag = NextTag(text, position);
    if (tag.kind != TagKind::Opening && tag.kind != TagKind::Closing &&
        tag.kind != TagKind::NameTooLong) {
      Check(position <= text.size() + 1);
      break;
    }
    Check(position > before);
    Check(tag.left >= before && tag.left < tag.right && tag.right <= text.size());
    Check(text[tag.left - 1] == '<' && text[tag.right - 1] == '>');
    Check(tag.name.size() <= MaxTagNameLength);
  }
  return 0;
}
