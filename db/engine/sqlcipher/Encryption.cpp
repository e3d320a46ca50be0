// The embedded backend: encrypting a table in place.
#include "db/engine/sqlcipher/SqlCipherTable.h"

#include "db/engine/EngineInternal.h"
#include "db/engine/Settings.h"
#include "platform/Durable.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine::sqlcipher {

using VT = Value::Type;

// ---- encryption ----------------------------------------------------------------------------------

void SqlCipherTable::EnableEncryption(const std::string& password) {
  if (password.empty()) Fail("EnableEncryption", code::kInvalidArgument, "the password is empty");
  if (encrypted_ && password != password_) Fail("EnableEncryption", code::kBadPassword, "wrong password for the encrypted table");
  password_ = password;
}

void SqlCipherTable::EncryptTable() {
  const char* routine = "EncryptTable";
  RequireExclusive(routine);
  if (encrypted_) return;
  if (password_.empty()) Fail(routine, code::kInvalidArgument, "encryption is not enabled");
  if (state_ != EditState::Browse) Post();
  if (bulkDepth_ > 0) Fail(routine, code::kWrongState, "bulk work is running");
  if (!pendingIndex_.empty()) {
    // Indexes built in this open are still beside the table's index file: put them in place
    // first, since encryption rewrites that file.
    const std::string currentTag = current_ >= 0 ? indexes_[static_cast<size_t>(current_)].def.tag : std::string();
    SwapInPendingIndex();
    AttachIndexFile(false);
    LoadIndexes();
    current_ = currentTag.empty() ? -1 : IndexOrder(currentTag);
  }

  const bool hadIndex = indexAttached_;
  const std::string tableTemp = path_ + ".encrypting";
  const std::string indexTemp = indexPath_ + ".encrypting";
  auto exportTo = [&](sql::Db& db, const std::string& target, const std::string& salt) {
    ::unlink(target.c_str());
    {
      sql::Db create;  // an empty file: ATTACH does not create files on this connection
      create.Open(target, true);
    }
    db.Attach(target, "enc", password_, salt);
    try {
      db.Exec("SELECT sqlcipher_export('enc')");
    } catch (...) {
      sqlite3_exec(db.Handle(), "DETACH DATABASE enc", nullptr, nullptr, nullptr);
      throw;
    }
    db.Exec("DETACH DATABASE enc");
  };
  try {
    // Statements hold the schema; they are prepared again after the swap.
    natForward_ = {}; natBackward_ = {}; byRecno_ = {}; insertRow_ = {}; updateRow_ = {}; deleteRow_ = {};
    autoIncGet_ = {}; autoIncSet_ = {};
    for (Index& ix : indexes_) ix.Forget();
    if (indexAttached_) db_.Exec("DETACH DATABASE ix");
    indexAttached_ = false;
    exportTo(db_, tableTemp, {});
    if (hadIndex) {
      sql::Db index;
      index.Open(indexPath_, false);
      // The index file takes the table file's salt: one derived key opens both.
      exportTo(index, indexTemp, sql::Db::HeaderOf(tableTemp, 16));
    }
  } catch (const sql::Failure& f) {
    ::unlink(tableTemp.c_str());
    ::unlink(indexTemp.c_str());
    FailSql(routine, f);
  }
  // Swap: the table file first; an index file left plain by a crash here is found damaged at
  // the next open and rebuilt.
  db_.Close();
  if (!DurableRename(tableTemp, path_))
    Fail(routine, code::kIoError, std::string("cannot replace the table file: ") + std::strerror(errno));
  if (hadIndex && !DurableRename(indexTemp, indexPath_))
    Fail(routine, code::kIoError, std::string("cannot replace the index file: ") + std::strerror(errno));
  try {
    db_.Open(path_, false);
    db_.Key(password_);
    encrypted_ = true;
    if (hadIndex) {
      db_.Attach(indexPath_, "ix", password_);
      indexAttached_ = true;
    }
    sql::Stmt check(db_, "SELECT count(*) FROM main.qorv_fields");
    check.Step();
  } catch (const sql::Failure& f) {
    FailSql(routine, f);
  }
  ClearWindow();
  First();
}

// ---- a copy of the records in a file of its own -----------------------------------------------

bool SqlCipherTable::CopyToNewFile(const std::string& target) {
  const char* routine = "CopyTable";
  if (state_ != EditState::Browse || bulkDepth_ > 0 || db_.InTransaction())
    Fail(routine, code::kWrongState, "the table has unfinished work");
  if (FileExists(target)) Raise(code::kAlreadyExists, routine, target, "the file exists already");
  try {
    {
      sql::Db create;  // an empty file: ATTACH does not create files on this connection
      create.Open(target, true);
    }
    // The copy takes the table file's salt: the key derived for the table opens it.
    db_.Attach(target, "bak", encrypted_ ? password_ : std::string(), encrypted_ ? db_.ReadHeader(16) : std::string());
    try {
      db_.Exec("SELECT sqlcipher_export('bak')");
      db_.Exec("UPDATE bak.qorv_meta SET value = '0' WHERE key = 'index_file'");
    } catch (...) {
      sqlite3_exec(db_.Handle(), "DETACH DATABASE bak", nullptr, nullptr, nullptr);
      throw;
    }
    db_.Exec("DETACH DATABASE bak");
  } catch (const sql::Failure& f) {
    ::unlink(target.c_str());
    ::unlink((target + "-journal").c_str());
    FailSql(routine, f);
  }
  return true;
}

} // namespace engine::sqlcipher
