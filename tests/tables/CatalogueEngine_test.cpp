// Every schema of the catalogue created in the table engine: the files hold the columns and
// indexes exactly as defined.
#include "tables/Catalogue.h"
#include "tables/Reports0.h"

#include "db/engine/DatabaseError.h"
#include "db/engine/Table.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Creates a table file for each catalogue entry through the embedded engine, reopens it and
// compares what the engine reports with the resolved schema. The specs are resolved for one
// context, turned into engine field definitions with the type letters mapped to engine types, and
// written out; the indexes are added under an exclusive open before the file is opened again for
// the checks. The files live in a temporary folder that goes away with the test.
engine::FieldType TypeOf(char letter) {
  switch (letter) {
    case 'A': return engine::FieldType::AutoInc;
    case 'B': return engine::FieldType::Binary;
    case 'C': return engine::FieldType::Char;
    case 'D': return engine::FieldType::Date;
    case 'E': return engine::FieldType::Double;
    case 'I': return engine::FieldType::Integer;
    case 'L': return engine::FieldType::Logical;
    case 'M': return engine::FieldType::Memo;
    case 'N': return engine::FieldType::Numeric;
    case 'T': return engine::FieldType::TimeStamp;
  }
  // An unknown letter ends the test with an exception instead of creating a column of some other
  // type.
  throw std::invalid_argument(std::string("type letter ") + letter);
}

// The cast to unsigned char is needed because toupper is undefined for negative char values.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A failed ASSERT returns from this helper only, so the caller goes on with the next table; the
// trace names the file concerned.
void CreateAndCheck(const std::string& file, std::span<const ColumnSpec> columnSpecs,
                    std::span<const IndexSpec> indexSpecs, const SchemaContext& ctx) {
  SCOPED_TRACE(file);
  const auto columns = ResolveColumns(columnSpecs, ctx);
  const auto indexes = ResolveIndexes(indexSpecs, ctx);
  std::vector<engine::FieldDef> defs;
  for (const auto& c : columns) defs.push_back({Upper(c.name), TypeOf(c.type), c.length, c.decimals});
  engine::EmbeddedBackend().Create(file, defs);
  {
    // The exclusive handle lives only in this block, so it is gone before the file is opened again
    // below.
    engine::OpenOptions exclusive;
    exclusive.exclusive = true;
    auto t = engine::EmbeddedBackend().Open(file, exclusive);
    // Tags and expressions are upper-cased, but conditions are passed as defined; the checks below
    // do the same.
    for (const auto& i : indexes)
      t->CreateIndex({Upper(i.tag), Upper(i.expression), i.condition, i.options, 512});
  }
  auto t = engine::EmbeddedBackend().Open(file);
  // The sizes must match before the loop, which uses one position for both lists.
  ASSERT_EQ(t->Fields().size(), columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    const engine::FieldDef& f = t->Fields()[i];
    EXPECT_EQ(f.name, Upper(columns[i].name));
    EXPECT_EQ(f.type, TypeOf(columns[i].type)) << f.name;
    EXPECT_EQ(f.length, columns[i].length) << f.name;
    EXPECT_EQ(f.decimals, columns[i].decimals) << f.name;
  }
  ASSERT_EQ(t->IndexCount(), indexes.size());
  for (size_t i = 0; i < indexes.size(); ++i) {
    const engine::IndexDef& d = t->IndexAt(i);
    EXPECT_EQ(d.tag, Upper(indexes[i].tag));
    EXPECT_EQ(d.expression, Upper(indexes[i].expression));
    EXPECT_EQ(d.condition, indexes[i].condition);
    EXPECT_EQ(d.options, indexes[i].options);
  }
  // Selecting by tag shows that PRIMARY can be found by name; tables without indexes have nothing
  // to select.
  if (!indexes.empty()) t->SelectIndex("PRIMARY");
}

TEST(CatalogueInEngine, EveryTableIsCreatedWithItsColumnsAndIndexes) {
  // Local client with Source "3": every optional column and index is defined.
  const SchemaContext ctx{true, true, true};
  TempDir dir;
  // The file is named after the module, so Sys0 becomes SYS0.ADT.
  for (const CatalogueEntry& e : TableCatalogue())
    CreateAndCheck(dir.File(Upper(e.moduleName) + ".ADT"), e.columns, e.indexes, ctx);
  // The deleted reports share the columns of the reports table but have an index set of their own,
  // so they are checked apart from the loop.
  CreateAndCheck(dir.File("DELETED.ADT"), ReportsColumns(), DeletedReportsIndexes(), ctx);
}

} // namespace
