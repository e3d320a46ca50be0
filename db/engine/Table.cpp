// What every backend's table shares.
#include "db/engine/Table.h"

#include "db/engine/DatabaseError.h"

namespace engine {

// Get and Set by name resolve the field here, so an unknown name raises before a value is read or
// set.
int Table::RequireField(std::string_view name) const {
  const int i = FieldIndex(name);
  if (i < 0) Raise(code::kFieldNotFound, "Field", Path(), "no field named " + std::string(name));
  return i;
}

void Backend::Drop(const std::string& path) const {
  Raise(code::kInvalidArgument, "DropTable", path, std::string("the ") + Name() + " backend keeps its tables in files");
}

void Backend::Replace(std::unique_ptr<Table> table, const std::string&) const {
  // The path is copied first because the reset closes the table, which Replace promises even when
  // it raises.
  const std::string path = table ? table->Path() : std::string();
  table.reset();
  Raise(code::kInvalidArgument, "ReplaceTable", path, std::string("the ") + Name() + " backend keeps its tables in files");
}

} // namespace engine
