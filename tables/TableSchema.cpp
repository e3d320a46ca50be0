// Resolution of the column and index rules for one installation.
#include "tables/TableSchema.h"

#include "core/Global.h"

// Adapts the constant column and index arrays to one installation. CurrentSchemaContext gathers
// the facts the rules depend on, and the two resolve functions return new lists in the original
// order without touching the arrays.
SchemaContext CurrentSchemaContext(bool archive) {
  return SchemaContext{SourceIs3(), gLocalClient, archive};
}

std::vector<ColumnDefinition> ResolveColumns(std::span<const ColumnSpec> columns,
                                             const SchemaContext& context) {
  std::vector<ColumnDefinition> out;
  out.reserve(columns.size());
  for (const ColumnSpec& c : columns) {
    ColumnDefinition d{c.name, c.type, c.length, c.decimals};
    switch (c.rule) {
      case ColumnRule::Always:
        break;
      case ColumnRule::RecordId:
        // Replaces the whole definition but keeps the name: SITES_ID, declared as 'A' with length
        // 1, becomes 'I' with length 8.
        if (context.sourceIs3) d = {c.name, 'I', 8, 0};
        break;
      case ColumnRule::LocalClientOnly:
        // Here continue moves on to the next column, so this one is never added; break would only
        // leave the switch and keep it.
        if (!context.localClient) continue;
        break;
      case ColumnRule::LocalClientN11:
        if (context.localClient) d = {c.name, 'N', 11, 0};
        break;
      case ColumnRule::ArchiveOnly:
        if (!context.archive) continue;
        break;
    }
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<IndexSpec> ResolveIndexes(std::span<const IndexSpec> indexes,
                                      const SchemaContext& context) {
  std::vector<IndexSpec> out;
  out.reserve(indexes.size());
  for (const IndexSpec& i : indexes)
    if (!i.localClientOnly || context.localClient) out.push_back(i);
  return out;
}
