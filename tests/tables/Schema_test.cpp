// Tests of the schema data of the table classes and of the rules that resolve it.
#include "tables/Catalogue.h"
#include "tables/QASampl0.h"
#include "tables/Reports0.h"
#include "tables/RepInde0.h"
#include "tables/MPI0.h"
#include "tables/Stats0.h"
#include "tables/Sys0.h"
#include "tables/UserGrp0.h"
#include "tables/UserLog0.h"
#include "tables/Users0.h"
#include "util/StrUtils.h"

#include "core/Global.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Checks the schema data and the functions that resolve it into concrete columns and indexes,
// without creating a table file. Specs pass through ResolveColumns or ResolveIndexes with a
// context of three flags that decides which variants and optional entries come out. Some tests
// compare the result with literal values, others apply a rule to each catalogue entry. The
// contexts are mostly passed in directly; one test sets the globals from which the current context
// is derived and puts them back. Names are upper-cased where letter case must not matter.
std::string Up(const std::string& s) { return AnsiUpperCase(s); }

// The flags are, in order, source 3, local client and archive; here none is set.
const SchemaContext kPlain{false, false, false};
const SchemaContext kLocal{false, true, false};

// There is no condition field because ExpectIndexes requires the condition to be empty.
struct IndexLiteral {
  const char* tag;
  const char* expression;
  bool unique;
};

// Compares the specs as defined, before any context is applied, and by position, so a changed
// order fails too. The size check comes first because the loop indexes both lists.
void ExpectIndexes(std::span<const IndexSpec> defined, const std::vector<IndexLiteral>& expected) {
  ASSERT_EQ(defined.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_STREQ(defined[i].tag, expected[i].tag);
    EXPECT_STREQ(defined[i].expression, expected[i].expression) << expected[i].tag;
    // Only the unique bit is compared; other option bits would not be noticed here.
    EXPECT_EQ((defined[i].options & IndexUnique) != 0, expected[i].unique) << expected[i].tag;
    EXPECT_STREQ(defined[i].condition, "") << expected[i].tag;
  }
}

// PRIMARY is unique for users and groups but not for the user log, where several entries may share
// a START_DATE.
TEST(IndexDefinitions, UserTablesInTheirOrderWithTheirKeys) {
  ExpectIndexes(UsersIndexes(), {{"PRIMARY", "SCRIBE", true},
                                 {"LOGINID", "DOMAIN;SITE;LOGINID", true},
                                 {"NAME", "NAME", false},
                                 {"TITLE", "TITLE", false},
                                 {"DOCTOR", "SITE;EDOCTOR", false},
                                 {"USERS_ID", "USERS_ID", false}});
  ExpectIndexes(UserGrpIndexes(),
                {{"PRIMARY", "DOMAIN;NAME", true}, {"SITE", "SITE", false}, {"USERGRP_ID", "USERGRP_ID", false}});
  ExpectIndexes(UserLogIndexes(), {{"PRIMARY", "START_DATE", false},
                                   {"SCRIBE", "SCRIBE", false},
                                   {"REPORTKEY", "REPORTKEY", false},
                                   {"SITE", "SITE", false},
                                   {"TRANS_DATE", "TRANS_DATE", false},
                                   {"ACTIVITY", "ACTIVITY", false},
                                   {"QORVJOB", "QORVJOB", false},
                                   {"DOMAIN", "DOMAIN", false},
                                   {"SERVCTR", "SERVCTR", false},
                                   {"SCRIBEMGR", "SCRIBEMGR", false},
                                   {"SCRIBEACTIVITY", "SCRIBE;ACTIVITY;START_DATE;START_TIME", false},
                                   {"ELAPHOURS", "ELAPHOURS", false},
                                   {"MRUN", "MRUN", false}});
}

// The checks work together: 54 entries, no class name twice, and each name found among the 54 in
// the map, so no table can be missing. A new table or column needs its count changed here.
TEST(Catalogue, HoldsEveryTableClassOnceWithItsColumnCount) {
  // Column counts of a plain installation (no local-client or archive columns).
  const std::map<std::string, size_t> counts = {
      {"Sys_Table", 64}, {"Sites_Table", 86}, {"Servers_Table", 22}, {"Fields_Table", 38},
      {"Calcs_Table", 37}, {"Users_Table", 107}, {"UserGrp_Table", 42}, {"UserLog_Table", 48},
      {"CurrentUsers_Table", 9}, {"CommLog_Table", 28}, {"Events_Table", 4}, {"NetMon_Table", 9},
      {"Audits_Table", 45}, {"Alerts_Table", 43}, {"Forms_Table", 96}, {"Template_Table", 21},
      {"GenDict_Table", 12}, {"WorkFlow_Table", 23}, {"WorkPool_Table", 8}, {"Device_Table", 39},
      {"VSDEFormats_Table", 7}, {"Speed_Table", 6}, {"ReptCat_Table", 28}, {"RepComp_Table", 14},
      {"QVFiles_Table", 15}, {"MiscData_Table", 7}, {"CrossRef_Table", 10},
      {"Reports_Table", 237}, {"RepIndex_Table", 77}, {"Backup_Table", 5}, {"Voice_Table", 106},
      {"VoiceImport_Table", 42}, {"JobCtrl_Table", 51}, {"Authors_Table", 10},
      {"VRVendor_Table", 10}, {"VRAuthors_Table", 15}, {"MPI_Table", 39}, {"BCHMPI_Table", 18},
      {"Orders_Table", 37}, {"Doctors_Table", 59}, {"Address_Table", 36}, {"Schedule_Table", 26},
      {"Distribute_Table", 57}, {"DistLog_Table", 34}, {"FaxQ_Table", 38}, {"FaxDtl_Table", 27},
      {"Batch_Table", 42}, {"BatchPrt_Table", 45}, {"BatchQue_Table", 74}, {"Stats_Table", 199},
      {"StatsSum_Table", 59}, {"ORStats_Table", 21}, {"QASamples_Table", 36},
      {"QAProfiles_Table", 27}};
  const auto catalogue = TableCatalogue();
  ASSERT_EQ(catalogue.size(), 54u);
  std::set<std::string> seen;
  for (const CatalogueEntry& e : catalogue) {
    EXPECT_TRUE(seen.insert(e.className).second) << e.className;
    // This must stop the test, because counts.at below throws for an unknown name.
    ASSERT_TRUE(counts.count(e.className)) << e.className;
    EXPECT_EQ(ResolveColumns(e.columns, kPlain).size(), counts.at(e.className)) << e.className;
  }
}

// Template_Table gives Templat0, so a long name is cut to seven letters before the zero. An
// unknown class gives a null pointer, which callers have to expect.
TEST(Catalogue, ModulesAreNamedAfterTheTableWithATrailingZero) {
  EXPECT_STREQ(FindCatalogueEntry("Sys_Table")->moduleName, "Sys0");
  EXPECT_STREQ(FindCatalogueEntry("Users_Table")->moduleName, "Users0");
  EXPECT_STREQ(FindCatalogueEntry("Template_Table")->moduleName, "Templat0");
  EXPECT_EQ(FindCatalogueEntry("Nothing_Table"), nullptr);
}

// Every column must be one the field definition accepts, and names are unique in a table.
TEST(Catalogue, EveryColumnIsAValidFieldDefinition) {
  // Resolving once with no flag and once with all of them covers the optional columns as well as
  // both forms of those that change type.
  for (const SchemaContext& ctx : {kPlain, SchemaContext{true, true, true}}) {
    for (const CatalogueEntry& e : TableCatalogue()) {
      std::set<std::string> names;
      for (const ColumnDefinition& c : ResolveColumns(e.columns, ctx)) {
        SCOPED_TRACE(std::string(e.className) + "." + c.name);
        // Names are compared in upper case, so two that differ only in letter case count as
        // duplicates.
        EXPECT_TRUE(names.insert(Up(c.name)).second) << "duplicate column";
        EXPECT_LE(c.name.size(), 20u);
        EXPECT_NE(std::string("ABCDEILMNT").find(c.type), std::string::npos);
        switch (c.type) {
          case 'C': EXPECT_GE(c.length, 1); break;
          case 'D': EXPECT_EQ(c.length, 8); break;
          case 'L': EXPECT_EQ(c.length, 1); break;
          case 'M': case 'B': EXPECT_EQ(c.length, 10); break;
          case 'T': EXPECT_EQ(c.length, 8); break;
          // The lower bound rises from 2 to 3 once there are decimals. RestoreHrs, with length 6
          // and 2 decimals, meets both.
          case 'N':
            EXPECT_GE(c.length, 2);
            if (c.decimals > 0) {
              EXPECT_GE(c.length, 3);
            }
            break;
          case 'E': EXPECT_LE(c.decimals, 8); break;
          // AutoInc and Integer columns end up here, such as SYS_ID with length 1 as 'A' or 8 as
          // 'I'.
          default: EXPECT_GE(c.length, 1); break;
        }
      }
    }
  }
}

// Index expressions name columns of their own table; PRIMARY comes first.
TEST(Catalogue, IndexesNameTheirTablesColumnsAndStartWithPrimary) {
  // A list of pairs rather than a map, because Reports_Table appears twice: with its own indexes
  // and with those of the deleted reports.
  std::vector<std::pair<std::string, std::span<const IndexSpec>>> sets;
  // Tables without indexes are left out, since front() below needs at least one element.
  for (const CatalogueEntry& e : TableCatalogue())
    if (!e.indexes.empty()) sets.emplace_back(e.className, e.indexes);
  sets.emplace_back("Reports_Table", DeletedReportsIndexes());
  // That is 24 catalogue tables with indexes plus the set for deleted reports.
  EXPECT_EQ(sets.size(), 25u);
  for (const auto& [cls, indexes] : sets) {
    const CatalogueEntry* e = FindCatalogueEntry(cls.c_str());
    std::set<std::string> columns, tags;
    // Columns and indexes are resolved with the same local-client context, so an index that exists
    // only there can find the columns that exist only there.
    for (const auto& c : ResolveColumns(e->columns, kLocal)) columns.insert(Up(c.name));
    EXPECT_STREQ(indexes.front().tag, "PRIMARY") << cls;
    for (const IndexSpec& i : ResolveIndexes(indexes, kLocal)) {
      SCOPED_TRACE(cls + " " + i.tag);
      EXPECT_TRUE(tags.insert(Up(i.tag)).second) << "duplicate tag";
      EXPECT_TRUE(i.options == 0 || i.options == IndexUnique);
      // Every identifier of the expression that is not a function call is a column.
      const std::string x = i.expression;
      // Scans the expression from left to right. In STR(CTOD("12/31/2999")-VISITDT,8,0);PTNAME the
      // words STR and CTOD are passed over as functions, the quoted date is skipped, and VISITDT
      // and PTNAME are looked up as columns. Digits and punctuation outside words are stepped over
      // one character at a time.
      for (size_t p = 0; p < x.size();) {
        // Text in quotes is jumped over, so that letters in a literal are not taken for column
        // names.
        if (x[p] == '"') {
          p = x.find('"', p + 1) + 1;
          continue;
        }
        if (std::isalpha(static_cast<unsigned char>(x[p])) || x[p] == '_') {
          // q ends one past the word. Digits may follow the first character, so a name containing
          // them stays in one piece.
          size_t q = p;
          while (q < x.size() && (std::isalnum(static_cast<unsigned char>(x[q])) || x[q] == '_')) ++q;
          const std::string word = x.substr(p, q - p);
          // A word is a function only when the parenthesis follows at once; one that ends the
          // expression is a column.
          if (q >= x.size() || x[q] != '(') {
            EXPECT_TRUE(columns.count(Up(word))) << word;
          }
          p = q;
          continue;
        }
        ++p;
      }
    }
  }
}

// Source 3 changes the type and length of the record ID but adds no column, so the two results can
// be compared position by position.
TEST(SchemaRules, RecordIdIsIntegerOfLength8OnlyWithSourceCode3) {
  const auto plain = ResolveColumns(SysColumns(), kPlain);
  EXPECT_EQ(plain.front(), (ColumnDefinition{"SYS_ID", 'A', 1, 0}));
  const auto three = ResolveColumns(SysColumns(), SchemaContext{true, false, false});
  EXPECT_EQ(three.front(), (ColumnDefinition{"SYS_ID", 'I', 8, 0}));
  EXPECT_EQ(three.size(), plain.size());
  // The twelve tables of the system file set carry such an ID column; no other table does.
  std::set<std::string> withId;
  // The tables are found by resolving each one twice, with and without source 3. A column that
  // differs marks its table, and must be an AutoInc that became an Integer of length 8 with a name
  // ending in _ID.
  for (const CatalogueEntry& e : TableCatalogue()) {
    const auto a = ResolveColumns(e.columns, kPlain);
    const auto b = ResolveColumns(e.columns, SchemaContext{true, false, false});
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] == b[i]) continue;
      withId.insert(e.className);
      EXPECT_EQ(a[i].type, 'A');
      EXPECT_EQ(b[i].type, 'I');
      EXPECT_EQ(b[i].length, 8);
      EXPECT_EQ(Up(a[i].name).substr(Up(a[i].name).size() - 3), "_ID");
    }
  }
  EXPECT_EQ(withId, (std::set<std::string>{"Sys_Table", "Sites_Table", "Fields_Table",
                                           "Calcs_Table", "Users_Table", "UserGrp_Table",
                                           "Forms_Table", "Template_Table", "GenDict_Table",
                                           "WorkFlow_Table", "Device_Table", "VSDEFormats_Table"}));
}

// The globals are shared with the other tests of the program, so they are saved first and restored
// at the end. The checks are EXPECT, which does not return early, so a failed one still reaches
// the restore.
TEST(SchemaRules, ContextFollowsTheGlobalState) {
  const std::string source = gSource;
  const bool local = gLocalClient;
  gSource = "3";
  gLocalClient = false;
  EXPECT_TRUE(CurrentSchemaContext().sourceIs3);
  EXPECT_FALSE(CurrentSchemaContext().localClient);
  gSource = "2";
  gLocalClient = true;
  EXPECT_FALSE(CurrentSchemaContext().sourceIs3);
  EXPECT_TRUE(CurrentSchemaContext().localClient);
  // The archive flag comes from the argument, not from a global.
  EXPECT_TRUE(CurrentSchemaContext(true).archive);
  gSource = source;
  gLocalClient = local;
}

// The plain reports table has 237 columns, so positions 237 to 239 hold the three that a local
// client adds at the end. Its indexes grow from 18 to 20, those of RepIndex from 42 to 43 and
// those of MPI from 7 to 12.
TEST(SchemaRules, LocalClientColumnsAndIndexes) {
  auto reports = ResolveColumns(ReportsColumns(), kLocal);
  ASSERT_EQ(reports.size(), 240u);
  EXPECT_EQ(reports[237], (ColumnDefinition{"SPLITDOC", 'L', 1, 0}));
  EXPECT_EQ(reports[238], (ColumnDefinition{"ARRIVAL", 'A', 4, 0}));
  EXPECT_EQ(reports[239], (ColumnDefinition{"DOWNLOADED", 'L', 1, 0}));
  EXPECT_EQ(ResolveIndexes(ReportsIndexes(), kLocal).size(), 20u);
  const auto plainIdx = ResolveIndexes(ReportsIndexes(), kPlain);
  ASSERT_EQ(plainIdx.size(), 18u);
  EXPECT_STREQ(plainIdx.back().tag, "ESIGDOC");
  EXPECT_EQ(ResolveIndexes(RepIndexIndexes(), kLocal).size(), 43u);
  EXPECT_EQ(ResolveIndexes(RepIndexIndexes(), kPlain).size(), 42u);
  EXPECT_EQ(ResolveColumns(RepIndexColumns(), kLocal).size(), 79u);
  EXPECT_EQ(ResolveIndexes(MPIIndexes(), kPlain).size(), 7u);
  const auto mpi = ResolveIndexes(MPIIndexes(), kLocal);
  ASSERT_EQ(mpi.size(), 12u);
  // Subtracting the visit date from a far one makes later visits sort first: 12/31/2998 gives 365
  // and the day after it 364. The fixed width of 8 keeps the text in numeric order.
  EXPECT_STREQ(mpi[10].expression, "STR(CTOD(\"12/31/2999\")-VISITDT,8,0);PTNAME");
  // This column is not added for a local client but changes in place, from AutoInc to Numeric of
  // length 11.
  const auto qa = ResolveColumns(QASamplesColumns(), kPlain);
  EXPECT_EQ(qa.front(), (ColumnDefinition{"QASAMPLEID", 'A', 4, 0}));
  EXPECT_EQ(ResolveColumns(QASamplesColumns(), kLocal).front(),
            (ColumnDefinition{"QASAMPLEID", 'N', 11, 0}));
}

// The plain table has 199 columns and ends with TODATE; the archive flag appends one more. The
// name is compared in the mixed case in which it is defined.
TEST(SchemaRules, ArchiveDateOnlyForArchiveStatistics) {
  auto plain = ResolveColumns(StatsColumns(), kPlain);
  auto archive = ResolveColumns(StatsColumns(), SchemaContext{false, false, true});
  ASSERT_EQ(archive.size(), 200u);
  EXPECT_EQ(archive.back(), (ColumnDefinition{"ArchiveDate", 'D', 8, 0}));
  EXPECT_EQ(plain.back().name, "TODATE");
}

// The conditions are checked by position, counted from 0, so moving an index in the set breaks
// this test. They limit an index to records that have a value in the named column.
TEST(SchemaRules, DeletedReportsIndexesCarryTheirConditions) {
  const auto del = DeletedReportsIndexes();
  ASSERT_EQ(del.size(), 12u);
  EXPECT_STREQ(del[2].condition, "ORIGJOB<>NULL");
  EXPECT_STREQ(del[8].condition, "ORDERNO<>NULL");
  EXPECT_STREQ(del[9].condition, "OTHER_ID<>NULL");
  EXPECT_STREQ(del[0].condition, "");
  EXPECT_EQ(del[0].options, IndexUnique);
}

// DefineColumns and DefineIndexes turn the data into the table's calls in order.
struct CallRecorder {
  // Both methods append to this one list, so the order between column and index calls can be
  // checked too.
  std::vector<std::string> calls;
  // The helpers take this class in place of a real table, so the name and parameters must fit
  // their calls. Commas separate the parts here and bars in DefineIndex, which keeps the two kinds
  // of entry apart.
  void DefineField(const std::string& n, char t, int l, int d) {
    calls.push_back(n + "," + t + "," + std::to_string(l) + "," + std::to_string(d));
  }
  void DefineIndex(const std::string& n, const std::string& x, int o, const std::string& c) {
    calls.push_back(n + "|" + x + "|" + std::to_string(o) + "|" + c);
  }
};

// SysColumns gives 64 calls, at positions 0 to 63, and SysIndexes the two after them. The context
// applies here as well, since SYS_ID arrives as an Integer of length 8. Entry 64 shows a unique
// index with option value 2, and its trailing bar stands before an empty condition.
TEST(SchemaRules, HelpersCallDefineFieldAndDefineIndexInOrder) {
  CallRecorder r;
  DefineColumns(r, SysColumns(), SchemaContext{true, false, false});
  DefineIndexes(r, SysIndexes(), kPlain);
  ASSERT_EQ(r.calls.size(), 66u);
  EXPECT_EQ(r.calls[0], "SYS_ID,I,8,0");
  EXPECT_EQ(r.calls[35], "RestoreHrs,N,6,2");
  EXPECT_EQ(r.calls[63], "BillingZipCode,C,10,0");
  EXPECT_EQ(r.calls[64], "PRIMARY|DOMAIN|2|");
  EXPECT_EQ(r.calls[65], "SYS_ID|SYS_ID|0|");
}

} // namespace
