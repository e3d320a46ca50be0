// The embedded backend as the engine's factory sees it.
#include "db/engine/sqlcipher/SqlCipherTable.h"

namespace engine {

namespace {

// Passes the engine's calls on to the static functions of SqlCipherTable, so the factory can work
// through the Backend interface alone. The object holds no state, which lets EmbeddedBackend hand
// out one const instance to all callers.
class EmbeddedEngine final : public Backend {
public:
  const char* Name() const override { return "embedded"; }
  bool Exists(const std::string& path) const override { return sqlcipher::SqlCipherTable::Exists(path); }
  void Create(const std::string& path, const std::vector<FieldDef>& fields) const override {
    sqlcipher::SqlCipherTable::Create(path, fields);
  }
  bool CreateEncrypted(const std::string& path, const std::vector<FieldDef>& fields,
                       const std::string& password) const override {
    // An empty password creates nothing and returns false; true means that Create came back
    // without raising.
    if (password.empty()) return false;
    sqlcipher::SqlCipherTable::Create(path, fields, password);
    return true;
  }
  std::string IndexFilePath(const std::string& path) const override {
    return sqlcipher::SqlCipherTable::IndexFilePath(path);
  }
  std::unique_ptr<Table> Open(const std::string& path, const OpenOptions& options) const override {
    return sqlcipher::SqlCipherTable::Open(path, options);
  }
  void PrepareToOpen(const std::vector<std::string>& paths, const std::string& password) const override {
    if (password.empty()) return;
    for (const std::string& path : paths) sqlcipher::SqlCipherTable::DeriveKeysAhead(path, password);
  }
};

} // namespace

// The instance is made on the first call and lasts until the process ends, so callers may keep the
// reference.
const Backend& EmbeddedBackend() {
  static const EmbeddedEngine backend;
  return backend;
}

} // namespace engine
