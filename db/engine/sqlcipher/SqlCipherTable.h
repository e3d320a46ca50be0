// The embedded backend's table: one SQLCipher file named as the table file (USERS.ADT) with its
// index data attached from a companion file (USERS.ADI). Known to the backend's own files only.
#pragma once

#include "db/engine/CursorTable.h"
#include "db/engine/LockFile.h"
#include "db/engine/sqlcipher/Sqlite.h"

#include <optional>

namespace engine::sqlcipher {

inline constexpr const char* kFormat = "qorvane table 1";
inline constexpr size_t kFirstWindow = 64;   // records read ahead after a jump
// Records read ahead while walking on: few enough that a window of long memos stays small.
inline constexpr size_t kMaxWindow = 256;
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

class SqlCipherTable final : public CursorTable {
public:
  static bool Exists(const std::string& path);
  // With a password the file is encrypted from the start, keyed as EncryptTable keys its copy.
  static void Create(const std::string& path, const std::vector<FieldDef>& fields, const std::string& password = {});
  static std::string IndexFilePath(const std::string& path);
  static std::unique_ptr<Table> Open(const std::string& path, const OpenOptions& options);
  // Starts deriving the keys of the table's encrypted files on threads of their own.
  static void DeriveKeysAhead(const std::string& path, const std::string& password);

  ~SqlCipherTable() override;


  size_t IndexCount() const override { return indexes_.size(); }
  const IndexDef& IndexAt(size_t i) const override { return indexes_.at(i).def; }

  void CreateIndex(const IndexDef& def) override;
  void Reindex() override;

  int64_t RecordCount() override;
  bool HoldsNoRecords() override;

  bool RecordLockedByOther() const override;

  void BeginBulk() override;
  void EndBulk() override;

  void Pack() override;
  void Zap() override;

  bool IsEncrypted() const override { return encrypted_; }
  void EnableEncryption(const std::string& password) override;
  void EncryptTable() override;
  bool CopyToNewFile(const std::string& target) override;

private:
  struct Index : KeyedIndex {
    sql::Stmt forward, backward, first, last, insert, erase, duplicate;
    void Forget() { forward = {}; backward = {}; first = {}; last = {}; insert = {}; erase = {}; duplicate = {}; }
  };

  SqlCipherTable() : CursorTable(kFirstWindow, kMaxWindow) {}
  const KeyedIndex& KeyedIndexAt(size_t i) const override { return indexes_[i]; }
  size_t ReadRows(bool forward, bool fromEdge, const std::string& key, int64_t recno, size_t limit) override;
  bool ReadRecord(int64_t recno, Row& out) override;
  int64_t WriteRecord(bool inserting, std::vector<Value>& values) override;
  void WriteDeletion(const Row& row, bool took) override;
  bool TryLockRecord(int64_t recno) override;
  void ReleaseRecordLock(int64_t recno) override;
  void ReadLiveRecords(int64_t after, int64_t limit, std::vector<Row>& out, const char* routine) override;
  bool CursorReadable() const override { return db_.IsOpen(); }

  void OpenFiles(const std::string& path, const OpenOptions& options);
  void LoadIndexes();
  void AttachIndexFile(bool create);
  [[noreturn]] void FailIndexData(const std::string& routine, const sql::Failure& f) const;
  // Puts an index file built on this open in place of the table's own (durably).
  void SwapInPendingIndex();
  void RemoveStaleJournals() const;
  [[noreturn]] void FailSql(const std::string& routine, const sql::Failure& f, bool indexData = false) const;
  std::string Columns() const;
  Row ReadRow(sql::Stmt& s, bool withKey) const;
  // Reads the statement's record into `row`, reusing its buffers.
  void ReadRow(sql::Stmt& s, bool withKey, Row& row) const;
  void ReadColumn(sql::Stmt& s, int col, int field, Value& into) const;
  void Ensure(sql::Stmt& s, const std::string& sqlText);
  void BindValue(sql::Stmt& s, int col, int field, const Value& v) const;
  void WriteIndexEntries(const std::vector<Value>* oldValues, const std::vector<Value>* newValues, int64_t recno);
  void BuildIndex(Index& ix);
  void PrepareIndexStatements(Index& ix);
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
  int64_t NextAutoInc(int field);

  std::string indexPath_;
  std::string pendingIndex_;  // a new index file being built, swapped in when the table closes
  bool pendingFailed_ = false;  // an index build into it failed: it is dropped, not swapped in
  mutable bool transientLock_ = false;  // the last failure was a lock SQLite met
  bool encrypted_ = false;
  std::string password_;
  LockFile lock_;
  sql::Db db_;
  bool indexAttached_ = false;
  bool indexExpected_ = false;
  bool identityRotated_ = false;
  std::string tableId_;
  std::vector<Index> indexes_;

  int bulkDepth_ = 0;
  int bulkPending_ = 0;
  bool bulkLost_ = false;  // a batch commit of the running bulk work failed
  std::optional<sql::Transaction> bulkTx_;

  sql::Stmt natForward_, natBackward_, byRecno_, insertRow_, updateRow_, deleteRow_, autoIncGet_,
      autoIncSet_, savepoint_, release_;
};

} // namespace engine::sqlcipher
