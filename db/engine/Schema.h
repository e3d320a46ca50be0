// Field and index definitions of an engine table.
#pragma once

#include "db/engine/Value.h"

#include <cstdint>
#include <string>

namespace engine {

struct FieldDef {
  std::string name;  // as given; names compare without regard to case
  FieldType type = FieldType::Char;
  int length = 0;    // Char: characters; Numeric: total width; others as defined
  int decimals = 0;  // Numeric and Double
};

// Index options: the values the table layer's definitions carry (other bits are ignored).
inline constexpr int kIndexUnique = 2;
inline constexpr int kIndexDescending = 4;

struct IndexDef {
  std::string tag;         // compared without regard to case
  std::string expression;  // key expression, parts joined with ";"
  std::string condition;   // blank, or a logical expression restricting the index
  int options = 0;         // kIndexUnique | kIndexDescending
  uint16_t pageSize = 512; // recorded; the storage chooses its own pages
};

} // namespace engine
