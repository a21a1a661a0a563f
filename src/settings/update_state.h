#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace orvex {

// What the updater keeps in [UPDATE] of its data directory's settings file.
struct UpdateState {
  std::int32_t version = 1;          // the version of the data directory's jar
  std::int32_t backupVersion = -1;   // the version of the backup jar; -1 when unknown or none
  std::int32_t failedVersion = -1;   // rolled back once: never downloaded again
  std::int32_t watchedVersion = -1;  // the fresh version whose first starts are watched; -1: none
  std::int32_t badStarts = 0;        // its early failures so far
  bool operator==(const UpdateState&) const = default;
};

// A verified download that finished while the application ran, kept beside the jar until the
// next start installs it: its version (-1: none), size in bytes and SHA-256 (lower-case hex).
struct StagedUpdate {
  std::int32_t version = -1;
  std::int64_t size = -1;
  std::string sha256;
  bool operator==(const StagedUpdate&) const = default;
};

// Which keys a save writes: the roll-back state alone (a watched start was judged), or the
// version with it (an install, a roll-back).
enum class UpdateStateKeys { kRollBack, kRollBackAndVersion };

// The data directory's settings file as the store of UpdateState. With appDataUpdate=0 that file
// is the installation's own settings file, so a save changes the record's keys only: every other
// section, key, comment and line stays as it was.
class TUpdateStateStore {
 public:
  explicit TUpdateStateStore(std::string path) : path_(std::move(path)) {}

  const std::string& Path() const { return path_; }

  // The record as the file holds it; missing keys, a missing file and numbers that do not
  // convert give UpdateState's defaults.
  UpdateState Load() const;
  // Writes the chosen keys in one replacement of the file. Raises EInOutError
  // "Unable to write to %s" when the file cannot be read back or replaced.
  void Save(const UpdateState& state, UpdateStateKeys keys) const;
  // The staged download's record ("stagedVersion", "stagedSize", "stagedSha256"), read and
  // written apart from the rest; a size that is not a whole number of bytes reads as -1.
  StagedUpdate LoadStaged() const;
  void SaveStaged(const StagedUpdate& staged) const;

 private:
  std::string path_;
};

}  // namespace orvex
