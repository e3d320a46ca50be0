// The server backend's table: records in one PostgreSQL table (recno, deleted mark, one column
// per field, and one column per index holding the record's key bytes, null when the record is
// deleted or left out by the index's condition), each index a btree on (key, recno) ordered
// bytewise, the structure in the catalogue tables. Opens and record locks are session advisory
// locks, so they end with the session that held them. Known to the backend's own files only.
#pragma once

#include "db/engine/CursorTable.h"
#include "db/engine/postgres/LockKeys.h"
#include "db/engine/postgres/Pq.h"

#include <functional>

namespace engine::postgres {

inline constexpr size_t kFirstWindow = 64;   // records read ahead after a jump
inline constexpr size_t kMaxWindow = 1024;   // records read ahead while walking on
inline constexpr int kBulkBatch = 50000;     // posts per transaction in bulk work
inline constexpr int64_t kScanChunk = 2000;  // records per query while building indexes or copying

std::string UpperCopy(std::string_view s);
bool EqualNoCase(std::string_view a, std::string_view b);
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);
void DropTable(const std::string& path);
// Makes the catalogue tables when they are not there yet.
void EnsureCatalogue(pq::Conn& c);

class PgTable final : public CursorTable {
public:
  static bool Exists(const std::string& path);
  static void Create(const std::string& path, const std::vector<FieldDef>& fields);
  static std::unique_ptr<Table> Open(const std::string& path, const OpenOptions& options);

  ~PgTable() override;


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
  // The closed table `replacement` takes this table's place and name in one transaction of this
  // open's own session, which holds the exclusive lock throughout; the open is spent afterwards.
  void GiveWayTo(const std::string& replacement);

  bool IsEncrypted() const override { return encrypted_; }
  void EnableEncryption(const std::string& password) override;
  void EncryptTable() override;

private:
  // An index and the records table's column that holds its keys ("k" and a number: a column
  // freed by a dropped index is taken by the next one, so replacing indexes never piles up
  // dropped columns).
  struct Index : KeyedIndex {
    std::string column;
  };

  PgTable() : CursorTable(kFirstWindow, kMaxWindow) {}
  const KeyedIndex& KeyedIndexAt(size_t i) const override { return indexes_[i]; }
  size_t ReadRows(bool forward, bool fromEdge, const std::string& key, int64_t recno, size_t limit) override;
  bool ReadRecord(int64_t recno, Row& out) override;
  int64_t WriteRecord(bool inserting, std::vector<Value>& values) override;
  void WriteDeletion(const Row& row, bool took) override;
  bool TryLockRecord(int64_t recno) override;
  void ReleaseRecordLock(int64_t recno) override;
  void ReadLiveRecords(int64_t after, int64_t limit, std::vector<Row>& out, const char* routine) override;
  void CheckWritable(const char* routine) override;
  void CountWrite() override;

  void OpenTable(const std::string& path, const OpenOptions& options);
  void LoadIndexes();
  void DropIndexesNotRebuilt();
  // The advisory lock key of a record of this table (0: the table's opens); raises past the keys.
  int64_t LockKeyOf(int64_t recno, const char* routine) const;
  [[noreturn]] void FailPq(const std::string& routine, const pq::Failure& f) const;
  std::string Records() const { return "qorv_r" + std::to_string(id_); }
  // The btree an index is walked by, and the one that keeps a unique index's keys unique.
  std::string WalkIndex(int64_t ord) const { return "qorv_x" + std::to_string(id_) + "_" + std::to_string(ord); }
  std::string UniqueIndex(int64_t ord) const { return "qorv_u" + std::to_string(id_) + "_" + std::to_string(ord); }
  // Drops what an index keeps on the server (its btrees; its column is left for the next index).
  void DropIndexData(int64_t ord);
  // A key column that no index uses, made when there is none.
  std::string FreeKeyColumn();
  std::string Columns(const char* alias) const;
  Row ReadRow(const pq::Result& r, int row, bool withKey) const;
  // Reads the result's row into `out`, reusing its buffers.
  void ReadRow(const pq::Result& r, int row, bool withKey, Row& out) const;
  void AddValue(pq::Params& p, int field, const Value& v) const;
  // The record's key in the index, null when the index's condition leaves it out.
  void AddKey(pq::Params& p, const Index& ix, const std::vector<Value>& values) const;
  // Fills the index's key column from the records.
  void BuildIndex(Index& ix, const char* routine);
  // Makes the index's btrees over its filled key column.
  void MakeIndexData(const Index& ix);
  void CheckUnique(const std::vector<Value>& values, int64_t recno);
  void CommitBatch(bool goOn);
  // Runs a transaction around `work` unless bulk work holds one; rolls back on failure.
  void InTransaction(const char* routine, const std::function<void()>& work);
  void Write(const char* routine, const std::function<void()>& work);

  mutable pq::Conn conn_;
  int64_t id_ = 0;
  bool encrypted_ = false;
  std::string password_;
  int64_t generation_ = 0;  // changes with the indexes, naming the statements that write them
  std::vector<Index> indexes_;
  // Opened without index data: the indexes created on this open become the table's only ones
  // when it closes, unless one of them failed.
  bool rebuilding_ = false, rebuildFailed_ = false;
  std::set<std::string> rebuilt_;  // their tags, upper case

  int bulkDepth_ = 0;
  int bulkPending_ = 0;
  bool bulkOpen_ = false;  // a transaction of bulk work is running
  bool bulkLost_ = false;  // a batch of the running bulk work failed and was rolled back
};

} // namespace engine::postgres
