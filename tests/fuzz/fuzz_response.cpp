// Feeds anything to the response parser: it must neither crash nor write outside its tables.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/XMLMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto response = std::make_unique<TXMLResponse>();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bool ok = response->Parse(text);
  if (ok && response->numfiles > kMaxFileEntries) __builtin_trap();
  for (int i = 1; i <= kMaxFileEntries; ++i) {
    const TXMLFileEntry& entry = response->File(i);
    if (entry.filename.size() > kMaxFileEntryText || entry.url.size() > kMaxFileEntryText)
      __builtin_trap();
  }
  return 0;
}
