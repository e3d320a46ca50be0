// INI files with Windows profile semantics: sections and keys match without regard to case,
// values are trimmed, a missing file or key gives the default, and writing one key rewrites
// only its own line, keeping every other line of the file as it was.
#pragma once

#include <string>
#include <vector>

class TIniFile {
public:
  explicit TIniFile(std::string fileName);

  const std::string& FileName() const { return fileName_; }

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  // Decimal or "$"/"0x" hexadecimal; the default when the value is not a whole number.
  int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
  // A whole number other than 0 is true; the default when the value is not a whole number.
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

  // Each write updates the file at once (creating it and the section when missing).
  // Throws std::runtime_error when the file cannot be written, and before touching it when the
  // section, key or value holds a control character (a line break would inject lines).
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);  // "1" / "0"

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  // The keys of a section in file order.
  std::vector<std::string> ReadSection(const std::string& section) const;
  void DeleteKey(const std::string& section, const std::string& key);

private:
  std::string fileName_;
};
