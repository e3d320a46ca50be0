// Field values of the engine's tables, the same for every backend.
#pragma once

#include "db/engine/Schema.h"
#include "db/engine/Value.h"

#include <string>

namespace engine {

// The text form of a field's value (Table::GetText).
std::string FieldText(const FieldDef& field, const Value& value);
// The value converted to the field's type (Table::Set); raises kInvalidArgument naming the field
// and the table when it cannot be.
Value ConvertToField(const FieldDef& field, Value value, const std::string& table);

} // namespace engine
