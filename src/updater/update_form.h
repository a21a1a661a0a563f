#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "settings/setup_settings.h"
#include "settings/update_state.h"
#include "shell/form.h"
#include "updater/manifest_check.h"
#include "updater/update_paths.h"

namespace orvex {

class TNetHTTP;
struct RunningDownload;

// Keeps the application's jar up to date from the update server: picks the per-user data
// directory, checks "version.txt", downloads a newer jar and swaps it in, and rolls a fresh
// version back when it will not start. Never shown; owned by the launcher form for the whole run.
// It owns the HTTP client and the wait window and wires the parts together: the manifest check,
// the download, the install and the roll-back, each with its inputs as arguments, the data
// directory's record kept in one state store.
class TFormUpdate : public TForm {
 public:
  // `settings`: the [UPDATE] record and the jar name, read once for the run by the launcher.
  TFormUpdate(TComponent* owner, const UpdateSettings& settings, const std::string& jarName);
  // A download still running is stopped (its partial file kept) and its thread joined.
  ~TFormUpdate() override;

  // Installs a download staged by an earlier run, then fetches the published version and
  // downloads it when it is newer than both the data directory's and the installation's version.
  // With waitMax set, a download that runs longer goes on behind the application and is staged.
  void CheckForUpdate();
  // Whether a download goes on behind the application.
  bool DownloadRunning() const { return download_ != nullptr; }
  // A download that went on behind the application has ended (run on the loop's thread): logged,
  // and when whole and verified, staged beside the jar for the next start.
  void DownloadEnded();
  // Whether the launcher should start DownloadedJar() instead of the installation's jar
  // (UseDataDirJar).
  bool UseDownloadedJar() const;
  const std::string& DownloadedJar() const { return paths_.jarFile; }
  // The application started from `startedJar` has ended (`startedMs` and `endedMs` are NowMs()
  // readings): judged for the roll-back of a fresh version.
  void NoteApplicationEnd(const std::string& startedJar, std::optional<int> exitStatus,
                          std::int64_t startedMs, std::int64_t endedMs);

  TNetHTTP* NetHTTPClient = nullptr;

 private:
  // Under the data directory's lock: downloads the jar, checks it and installs it. Any failure
  // installs nothing and leaves no download behind, but a stopped one keeps its partial file.
  void DownloadUpdate();
  // Handles the loop's events until the download has ended (true) or waitMax has passed (false):
  // a close request taken meanwhile stops it, the wait window's bar follows it.
  bool WaitForDownload();
  // Before anything else: the jar an earlier run staged goes in when its record still matches.
  void InstallStagedUpdate();
  // The download's log line once its thread has ended.
  void LogDownloadEnd();

  UpdateSettings settings_;
  std::string jarName_;
  UpdatePaths paths_;
  TUpdateStateStore store_;
  UpdateState state_;  // the data directory's record as last loaded or saved
  // The last check's manifest: version 0 until the first check, -1 after a failed one.
  VerifiedManifest remote_{0, -1, ""};
  // The version of a manifest taken without a public key; -1 when none was (no check, a failed
  // one, or a key set): only such a manifest may send the launch back to the installation's jar.
  std::int32_t unsignedRemote_ = -1;
  // The transfer in progress on its own thread; null when none runs.
  std::unique_ptr<RunningDownload> download_;
};

// The updater's form, created by the launcher form; null until then and after the launcher ends.
extern TFormUpdate* FormUpdate;

// The updater's form description: NetHTTPClient with its stored settings.
void RegisterUpdaterResources();

}  // namespace orvex
