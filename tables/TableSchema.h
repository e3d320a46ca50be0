// The schema of a table class written as data: its columns and indexes, and the rules that
// pick the columns and indexes one installation defines (record-ID type, local-client mode).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// When a column is defined, and with which type.
enum class ColumnRule : uint8_t {
  Always,
  RecordId,         // auto-increment of length 1; Integer of length 8 when the Source code is "3"
  LocalClientOnly,  // defined only in local-client mode
  LocalClientN11,   // as written; Numeric of length 11 in local-client mode
  ArchiveOnly,      // defined only for an archive table object
};

struct ColumnSpec {
  const char* name;
  char type;  // the letter of the field definition: A B C D E I L M N T
  uint8_t length;
  uint8_t decimals = 0;
  ColumnRule rule = ColumnRule::Always;
};

// Index option values of the definitions (other bits are ignored when indexes are built).
inline constexpr int IndexUnique = 2;
inline constexpr int IndexDescending = 4;

struct IndexSpec {
  const char* tag;
  const char* expression;
  int options = 0;
  const char* condition = "";
  bool localClientOnly = false;
};

// What the rules depend on.
struct SchemaContext {
  bool sourceIs3 = false;    // record IDs are integers
  bool localClient = false;  // local-client columns and indexes are defined
  bool archive = false;      // archive-only columns are defined
};

// The context of this process: the Source code and the local-client flag of the global state.
SchemaContext CurrentSchemaContext(bool archive = false);

// One column as the field definition takes it.
struct ColumnDefinition {
  std::string name;
  char type;
  int length;
  int decimals;
  bool operator==(const ColumnDefinition&) const = default;
};

std::vector<ColumnDefinition> ResolveColumns(std::span<const ColumnSpec> columns,
                                             const SchemaContext& context);
std::vector<IndexSpec> ResolveIndexes(std::span<const IndexSpec> indexes,
                                      const SchemaContext& context);

// Turns the data into the table's DefineField and DefineIndex calls, in order.
template <class Table>
void DefineColumns(Table& table, std::span<const ColumnSpec> columns, const SchemaContext& context) {
  for (const ColumnDefinition& c : ResolveColumns(columns, context))
    table.DefineField(c.name, c.type, c.length, c.decimals);
}
template <class Table>
void DefineIndexes(Table& table, std::span<const IndexSpec> indexes, const SchemaContext& context) {
  for (const IndexSpec& i : ResolveIndexes(indexes, context))
    table.DefineIndex(i.tag, i.expression, i.options, i.condition);
}
