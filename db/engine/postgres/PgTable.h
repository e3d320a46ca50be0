// The server backend's table: records in one PostgreSQL table (recno, deleted mark, one column
// per field), each index in a table of (key bytes, recno) ordered bytewise, the structure in the
// catalogue tables. Opens and record locks are session advisory locks, so they end with the
// session that held them. Known to the backend's own files only.
#pragma once

#include "db/engine/DatabaseError.h"
#include "db/engine/Expression.h"
#include "db/engine/Table.h"
#include "db/engine/postgres/Pq.h"

#include <functional>
#include <set>
#include <unordered_map>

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
void ReplaceTable(const std::string& path, const std::string& replacement);
// Makes the catalogue tables when they are not there yet.
void EnsureCatalogue(pq::Conn& c);

class PgTable final : public Table {
public:
  static bool Exists(const std::string& path);
  static void Create(const std::string& path, const std::vector<FieldDef>& fields);
  static std::unique_ptr<Table> Open(const std::string& path, const OpenOptions& options);

  ~PgTable() override;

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
  };
  class Reader;

  PgTable() = default;
  void OpenTable(const std::string& path, const OpenOptions& options);
  void LoadIndexes();
  [[noreturn]] void Fail(const std::string& routine, int code, const std::string& detail) const;
  [[noreturn]] void FailPq(const std::string& routine, const pq::Failure& f) const;
  void RequireExclusive(const char* routine) const;
  std::string Records() const { return "qorv_r" + std::to_string(id_); }
  std::string Keys(const Index& ix) const { return "qorv_k" + std::to_string(id_) + "_" + std::to_string(ix.ord); }
  std::string Columns(const char* alias) const;
  Row ReadRow(const pq::Result& r, int row, bool withKey) const;
  void AddValue(pq::Params& p, int field, const Value& v) const;
  bool Fetch(bool forward, const std::string* anchorKey, int64_t anchorRecno, size_t limit);
  void ClearWindow();
  bool LoadRecord(int64_t recno, Row& out);
  void SetCurrent(Row row);
  std::string StoredKey(const Index& ix, const std::vector<Value>& values, bool& inIndex) const;
  Value Convert(int field, Value v) const;
  void BuildIndex(Index& ix, const char* routine);
  bool SeekStored(const std::string& storedPrefix, bool nearest);
  void CheckUnique(const std::vector<Value>& values, int64_t recno);
  void CommitBatch(bool goOn);
  void ReleaseEditLock();
  void Unlock(int64_t recno);
  bool TryLock(int64_t recno);
  // Runs a transaction around `work` unless bulk work holds one; rolls back on failure.
  void InTransaction(const char* routine, const std::function<void()>& work);
  void Write(const char* routine, const std::function<void()>& work);

  mutable pq::Conn conn_;
  std::string path_;
  int64_t id_ = 0;
  bool exclusive_ = false;
  bool encrypted_ = false;
  std::string password_;
  int64_t generation_ = 0;  // changes with the indexes, naming the statements that write them
  std::vector<FieldDef> fields_;
  std::unordered_map<std::string, int> fieldByName_;
  std::vector<Index> indexes_;
  int current_ = -1;

  std::string filterText_;
  Expression filter_;

  Row row_;
  bool has_ = false, eof_ = true, bof_ = true;
  std::vector<Row> window_;
  size_t windowPos_ = 0;
  bool windowForward_ = true;
  bool windowAtEdge_ = false;
  size_t nextWindow_ = kFirstWindow;

  EditState state_ = EditState::Browse;
  std::vector<Value> buffer_;
  std::vector<Value> original_;
  std::set<int64_t> locks_;

  int bulkDepth_ = 0;
  int bulkPending_ = 0;
  bool bulkOpen_ = false;  // a transaction of bulk work is running
  bool bulkLost_ = false;  // a batch of the running bulk work failed and was rolled back
};

class PgTable::Reader : public RowReader {
public:
  explicit Reader(const std::vector<Value>& values) : values_(values) {}
  Value FieldValue(int field) const override { return values_[static_cast<size_t>(field)]; }

private:
  const std::vector<Value>& values_;
};

} // namespace engine::postgres
