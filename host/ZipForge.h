// The zip archive wrapper on libzip: one archive per object, opened, then extracted or filled
// from a folder by file masks, with progress gauges, cancel and one error at the end. Archives
// come from the network: no entry is ever written outside the base folder, nothing is left
// half-written, and an archive that would not fit on the disk is refused before writing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Errors.h"

struct zip;

// The error class of the wrapper.
class EZipError : public EQorvError {
public:
  using EQorvError::EQorvError;
};

// A progress bar (0-100) of a caller's window.
using TZipGauge = std::function<void(int percent)>;

class TfrmZipForge;

// The progress window as the wrapper drives it. The program installs the Qt window; without
// one the wrapper works hidden.
class TZipProgressView {
public:
  virtual ~TZipProgressView() = default;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void SetFileGauge(int percent) = 0;
  virtual void SetOverallGauge(int percent) = 0;
  virtual void SetFileName(const std::string& name) = 0;
};
using TZipProgressViewFactory = std::function<std::unique_ptr<TZipProgressView>(TfrmZipForge&)>;
// Installs the window maker; returns the previous one.
TZipProgressViewFactory SetZipProgressViewFactory(TZipProgressViewFactory factory);

// Limits on archives to extract.
inline constexpr std::int64_t kMaxZipEntries = 65535;

class TfrmZipForge {
public:
  static constexpr const char* kCaption = "Archive Progress";

  TfrmZipForge();
  ~TfrmZipForge();
  TfrmZipForge(const TfrmZipForge&) = delete;
  TfrmZipForge& operator=(const TfrmZipForge&) = delete;

  // Opens the archive (created when missing); gauges given here replace the window's own.
  void OpenZip(const std::string& archiveFile, const std::string& baseFolder,
               TZipGauge overallGauge = {}, TZipGauge fileGauge = {}, bool show = false);
  // Extracts every entry below the base folder, sub-folders recreated, existing (also
  // read-only) files replaced.
  void ExtractZip();
  void AddFileMask(const std::string& mask);
  // Adds every file of the base folder and its sub-folders that matches a mask, with paths
  // relative to the base folder.
  void AddToZip();

  // The Cancel button ("Cancel Request").
  void CancelRequest() { cancel_ = true; }

  // The archiver's events, as the operations raise them.
  void OnFileFailure(const std::string& fileName, int errorCode, const std::string& message);
  // False asks the archiver to stop.
  bool OnFileProgress(const std::string& fileName, double percent);
  void OnOverallProgress(double percent);

  int ErrorCode() const { return errorCode_; }
  const std::string& ErrorText() const { return errorText_; }
  bool Cancelled() const { return cancel_; }
  bool ShowFlag() const { return show_; }
  const std::string& ArchiveFile() const { return archiveFile_; }
  const std::string& BaseFolder() const { return baseFolder_; }
  const std::vector<std::string>& FileMasks() const { return masks_; }

private:
  void Begin();
  // Closes the archive and hides the window, then raises the recorded error or the cancel.
  void Finish(bool closeFailed, const std::string& closeMessage);
  void PumpMessages();
  void Extract();
  void Add();

  zip* archive_ = nullptr;
  std::string archiveFile_, baseFolder_;
  std::vector<std::string> masks_;
  TZipGauge overallGauge_, fileGauge_;
  std::unique_ptr<TZipProgressView> view_;
  bool show_ = false;
  bool readOnly_ = false;
  int errorCode_ = 0;
  std::string errorText_;
  bool cancel_ = false;
  int lastOverall_ = -1;
  std::int64_t lastPumpNs_ = 0;
};
