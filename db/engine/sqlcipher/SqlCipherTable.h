// The embedded backend's table: one SQLCipher file named as the table file (USERS.ADT) with its
// index data attached from a companion file (USERS.ADI). Known to the backend's own files only.
#pragma once

#include "db/engine/DatabaseError.h"
#include "db/engine/Expression.h"
#include "db/engine/LockFile.h"
#include "db/engine/Table.h"
#include "db/engine/sqlcipher/Sqlite.h"

#include <optional>
#include <set>
#include <unordered_map>

namespace engine::sqlcipher {

inline constexpr const char* kFormat = "qorvane table 1";
inline constexpr size_t kWindow = 64;        // records read ahead while walking
inline constexpr int kBulkBatch = 50000;     // posts per transaction in bulk work
inline constexpr int64_t kScanChunk = 2000;  // records per query while building indexes

// Names of fields, indexes and files are ASCII; folding only a-z keeps the locale out of it.
inline char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string UpperCopy(std::string_view s);
bool EqualNoCase(std::string_view a, std::string_view b);
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);
// The path with its file name matched without regard to case; unchanged when nothing matches.
std::string ResolveCase(const std::string& path);
bool FileExists(const std::string& path);
std::string RandomId();
inline std::string Col(size_t i) { return "c" + std::to_string(i + 1); }
int ErrorCodeOf(const sql::Failure& f, bool indexData);

class SqlCipherTable final : public Table {
public:
  static bool Exists(const std::string& path);
  static void Create(const std::string& path, const std::vector<FieldDef>& fields);
  static std::string IndexFilePath(const std::string& path);
  static std::unique_ptr<Table> Open(const std::string& path, const OpenOptions& options);

  ~SqlCipherTable() override;

  const std::string& Path() const override { return path_; }
  bool Exclusive() const override { return exclusive_; }

  const std::vector<FieldDef>& Fields() const override { return fields_; }
  int FieldIndex(std::string_view name) const override;
  size_t IndexCount() const override { return indexes_.size(); }
  const IndexDef& IndexAt(size_t i) const override { return indexes_.at(i).def; }
  int IndexOrder(std::string_view tag) const override;

  void CreateIndex(const IndexDef& def) override;
  void Reindex() override;

  void SelectIndex(std::string_view tag) override;
  void SelectNaturalOrder() override;
  int CurrentIndex() const override { return current_; }
  std::string CurrentIndexExpression() const override;

  void First() override;
  void Last() override;
  void Next() override;
  void Prior() override;
  bool Eof() const override { return eof_; }
  bool Bof() const override { return bof_; }
  bool HasRecord() const override { return has_; }
  int64_t RecNo() const override { return has_ ? row_.recno : 0; }
  bool GoTo(int64_t recno) override;
  int64_t RecordCount() override;

  void SetFilter(const std::string& expression) override;
  const std::string& Filter() const override { return filterText_; }
  bool PassesFilter() const override;

  bool FindKey(const std::vector<Value>& values) override;
  void FindNearest(const std::vector<Value>& values) override;
  bool Seek(const std::string& rawKey) override;
  void SeekNearest(const std::string& rawKey) override;
  std::string ExtractKey() const override;
  bool Locate(const std::vector<std::string>& fieldNames, const std::vector<Value>& values,
              bool caseInsensitive, bool partial) override;

  const Value& ValueAt(int field) const override;
  std::string GetText(int field) const override;
  void Set(int field, Value value) override;
  Value Evaluate(const std::string& expression) const override;

  EditState State() const override { return state_; }
  void Append() override;
  void Edit() override;
  void Post() override;
  void Cancel() override;
  void Delete() override;
  bool IsDeleted() const override { return has_ && row_.deleted; }

  void LockRecord() override;
  void UnlockRecord() override;
  bool RecordLockedByOther() const override;

  void BeginBulk() override;
  void EndBulk() override;

  void Pack() override;
  void Zap() override;
  void CopyContentsTo(Table& to) override;

  bool IsEncrypted() const override { return encrypted_; }
  void EnableEncryption(const std::string& password) override;
  void EncryptTable() override;

private:
  struct Row {
    int64_t recno = 0;
    bool deleted = false;
    std::string key;  // stored key in the current index (empty in natural order)
    std::vector<Value> values;
  };
  struct Index {
    IndexDef def;
    int64_t ord = 0;
    Expression key;
    Expression condition;
    sql::Stmt forward, backward, first, last, insert, erase, duplicate;
    void Forget() { forward = {}; backward = {}; first = {}; last = {}; insert = {}; erase = {}; duplicate = {}; }
  };
  class Reader;

  SqlCipherTable() = default;
  void OpenFiles(const std::string& path, const OpenOptions& options);
  void LoadIndexes();
  void AttachIndexFile(bool create);
  [[noreturn]] void FailIndexData(const std::string& routine, const sql::Failure& f) const;
  // Puts an index file built on this open in place of the table's own (durably).
  void SwapInPendingIndex();
  void RemoveStaleJournals() const;
  [[noreturn]] void Fail(const std::string& routine, int code, const std::string& detail) const;
  [[noreturn]] void FailSql(const std::string& routine, const sql::Failure& f, bool indexData = false) const;
  void RequireExclusive(const char* routine) const;
  std::string Columns() const;
  Row ReadRow(sql::Stmt& s, bool withKey) const;
  Value ColumnValue(sql::Stmt& s, int col, int field) const;
  void Ensure(sql::Stmt& s, const std::string& sqlText);
  bool Fetch(bool forward, const std::string* anchorKey, int64_t anchorRecno, size_t limit);
  void ClearWindow();
  bool LoadRecord(int64_t recno, Row& out);
  void SetCurrent(Row row);
  std::string StoredKey(const Index& ix, const std::vector<Value>& values, bool& inIndex) const;
  void BindValue(sql::Stmt& s, int col, int field, const Value& v) const;
  Value Convert(int field, Value v) const;
  void WriteIndexEntries(const std::vector<Value>* oldValues, const std::vector<Value>* newValues, int64_t recno);
  void BuildIndex(Index& ix);
  void PrepareIndexStatements(Index& ix);
  bool SeekStored(const std::string& storedPrefix, bool nearest);
  // One write: its own transaction, or inside bulk work a savepoint when it takes more than
  // one statement (and the batch's commit when it is due). Rolled back unless Commit ran.
  class WriteScope {
  public:
    explicit WriteScope(SqlCipherTable& t);
    void Commit();

  private:
    SqlCipherTable& t_;
    std::optional<sql::Transaction> tx_;
    std::optional<sql::Savepoint> savepoint_;
  };
  // Commits the bulk batch (raising, with the batch rolled back, when that fails) and, with
  // goOn, begins the next.
  void CommitBatch(bool goOn);
  void RotateIdentity();
  void ReleaseEditLock();
  int64_t NextAutoInc(int field);

  std::string path_;
  std::string indexPath_;
  std::string pendingIndex_;  // a new index file being built, swapped in when the table closes
  bool pendingFailed_ = false;
  mutable bool transientLock_ = false;  // the last failure was a lock SQLite met  // an index build into it failed: it is dropped, not swapped in
  bool exclusive_ = false;
  bool encrypted_ = false;
  std::string password_;
  LockFile lock_;
  sql::Db db_;
  bool indexAttached_ = false;
  bool indexExpected_ = false;
  bool identityRotated_ = false;
  std::string tableId_;
  std::vector<FieldDef> fields_;
  std::unordered_map<std::string, int> fieldByName_;  // upper-case name -> position
  std::vector<Index> indexes_;
  int current_ = -1;

  std::string filterText_;
  Expression filter_;

  // Cursor: the current record and a window of records read ahead in the current order.
  Row row_;
  bool has_ = false, eof_ = true, bof_ = true;
  std::vector<Row> window_;
  size_t windowPos_ = 0;
  bool windowForward_ = true;
  bool windowAtEdge_ = false;  // the window reaches the last (or first) record

  EditState state_ = EditState::Browse;
  std::vector<Value> buffer_;
  std::vector<Value> original_;
  bool editLockTaken_ = false;
  std::set<int64_t> locks_;

  int bulkDepth_ = 0;
  int bulkPending_ = 0;
  bool bulkLost_ = false;  // a batch commit of the running bulk work failed
  std::optional<sql::Transaction> bulkTx_;

  sql::Stmt natForward_, natBackward_, byRecno_, insertRow_, updateRow_, deleteRow_, autoIncGet_,
      autoIncSet_, savepoint_, release_;
};

// Gives the expression evaluator the values of a record.
class SqlCipherTable::Reader : public RowReader {
public:
  explicit Reader(const std::vector<Value>& values) : values_(values) {}
  Value FieldValue(int field) const override { return values_[static_cast<size_t>(field)]; }

private:
  const std::vector<Value>& values_;
};

} // namespace engine::sqlcipher
