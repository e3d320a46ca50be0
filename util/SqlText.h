// SQL text built from values: the one way a value goes into an SQL statement.
#pragma once

#include <string>
#include <string_view>

// The value as an SQL string literal: between apostrophes, every apostrophe inside doubled, so
// that no value can change the statement it is put into. Every value put into SQL goes through it.
std::string SqlStringLiteral(std::string_view value);
