// What every backend's table shares.
#include "db/engine/Table.h"

#include "db/engine/DatabaseError.h"

namespace engine {

int Table::RequireField(std::string_view name) const {
  const int i = FieldIndex(name);
  if (i < 0) Raise(code::kFieldNotFound, "Field", Path(), "no field named " + std::string(name));
  return i;
}

} // namespace engine
