#include "updater/installer.h"

#include <cstring>

#include "core/exception.h"
#include "log/launcher_log.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "stream/stream.h"
#include "updater/state_record.h"

namespace orvex {

namespace {

// How the jar came to hold the download's bytes.
enum class Placement {
  kRotated,      // the jar before became the backup
  kFirst,        // there was no jar
  kAlreadyThere  // the jar held these bytes already: nothing moved
};

// Closes a file opened for the comparison on every way out.
class OpenedFile {
 public:
  explicit OpenedFile(const std::string& path)
      : file_(platform::OpenFile(path, platform::FileOpenMode::OpenRead)) {}
  ~OpenedFile() {
    if (file_ != platform::kInvalidFile) platform::CloseFile(file_);
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  platform::FileHandle get() const { return file_; }

 private:
  platform::FileHandle file_;
};

// Whether both files hold the same bytes; false when either cannot be read.
bool SameBytes(const std::string& a, const std::string& b) {
  const OpenedFile first(a);
  const OpenedFile second(b);
  if (first.get() == platform::kInvalidFile || second.get() == platform::kInvalidFile) {
    return false;
  }
  const std::int64_t size = platform::FileSize(first.get());
  if (size < 0 || size != platform::FileSize(second.get())) return false;
  static constexpr std::size_t kBlock = 64 * 1024;
  std::string left(kBlock, '\0');
  std::string right(kBlock, '\0');
  for (std::int64_t done = 0; done < size;) {
    const std::int64_t n = platform::ReadFile(first.get(), left.data(), kBlock);
    if (n <= 0 || platform::ReadFile(second.get(), right.data(), static_cast<std::size_t>(n)) != n)
      return false;
    if (std::memcmp(left.data(), right.data(), static_cast<std::size_t>(n)) != 0) return false;
    done += n;
  }
  return true;
}

// Pushes the download's bytes to the disk, so that the name it takes next publishes a whole file.
bool FlushDownload(const std::string& path) {
  try {
    // Windows flushes only a file opened for writing; nothing is written.
    TFileStream file(path, TFileStream::Mode::OpenReadWrite);
    file.Flush();
    return true;
  } catch (...) {
    return false;
  }
}

// Flushes and renames; the outcome and how the jar came to hold the download.
InstallOutcome PlaceJar(const UpdatePaths& paths, Placement& placement) {
  // A copy an older launcher was making when it was cut short: nothing reads it.
  platform::RemoveFile(paths.partFile);
  // An install cut short between its renames and its record left the new bytes in the jar and
  // the jar before them as the backup. Rotating again would make the backup a copy of the new
  // version, labelled with the old one: a later roll-back would then "restore" the version it
  // rolls back. The bytes stay where they are and only the record is made, whatever the files'
  // ages say (the download, fetched again, is newer than the jar it already became).
  if (platform::FileExists(paths.jarFile) && SameBytes(paths.tmpFile, paths.jarFile)) {
    Log().Write("install", {Field("step", "already-in-place"), Field("file", paths.jarFile)});
    // The same bytes twice in the data directory (a roaming profile on Windows) would only
    // take room.
    platform::RemoveFile(paths.tmpFile);
    placement = Placement::kAlreadyThere;
    return InstallOutcome::kInstalled;
  }
  // A missing jar has age -1, so a first installation always goes ahead.
  if (platform::FileAge(paths.tmpFile) <= platform::FileAge(paths.jarFile)) {
    Log().Write("install", {Field("skipped", "download not newer than the jar"),
                            Field("file", paths.jarFile)});
    return InstallOutcome::kSkipped;
  }
  // The download lies in the jar's own directory, so it takes the jar's name by a rename: the
  // jar is written once, and is missing only between the two renames below. Its bytes reach
  // the disk first, so a name that survives a crash never names a file still being written.
  const bool flushed = FlushDownload(paths.tmpFile);
  Log().Write("install",
              {Field("step", "flush"), Field("ok", flushed ? 1 : 0), Field("file", paths.tmpFile)});
  if (!flushed) return InstallOutcome::kFailed;
  const bool hadJar = platform::FileExists(paths.jarFile);
  placement = hadJar ? Placement::kRotated : Placement::kFirst;
  if (hadJar) {
    // The backup rotates only when there is a jar to take its place.
    platform::RemoveFile(paths.oldFile);
    const bool moved = platform::RenameFile(paths.jarFile, paths.oldFile);
    Log().Write("install", {Field("step", "backup"), Field("ok", moved ? 1 : 0),
                            Field("from", paths.jarFile), Field("to", paths.oldFile)});
    if (!moved) return InstallOutcome::kFailed;
  }
  const bool placed = platform::RenameFile(paths.tmpFile, paths.jarFile);
  Log().Write("install", {Field("step", "place"), Field("ok", placed ? 1 : 0),
                          Field("from", paths.tmpFile), Field("to", paths.jarFile)});
  if (!placed) {
    if (hadJar) {
      const bool undone = platform::RenameFile(paths.oldFile, paths.jarFile);  // roll back
      Log().Write("install", {Field("step", "undo-backup"), Field("ok", undone ? 1 : 0)});
    }
    return InstallOutcome::kFailed;
  }
  return InstallOutcome::kInstalled;
}

}  // namespace

InstallResult InstallJar(const UpdatePaths& paths, std::int32_t newVersion,
                         const UpdateState& state, const TUpdateStateStore& store) {
  InstallResult result{InstallOutcome::kFailed, state};
  try {
    Placement placement = Placement::kFirst;
    result.outcome = PlaceJar(paths, placement);
    if (result.outcome != InstallOutcome::kInstalled) return result;
    // The renames reach the disk before the version that depends on them is recorded.
    platform::FlushDirectory(paths.dataDir);
    UpdateState& next = result.state;
    switch (placement) {
      case Placement::kRotated:
        next.backupVersion = state.version;
        break;
      case Placement::kFirst:
        next.backupVersion = -1;
        break;
      case Placement::kAlreadyThere:
        // The cut install moved the recorded version's jar to the backup before it placed these
        // bytes; with no backup there, nothing is known to go back to.
        next.backupVersion = platform::FileExists(paths.oldFile) ? state.version : -1;
        break;
    }
    next.watchedVersion = newVersion;
    next.badStarts = 0;
    next.version = newVersion;
    // The version and the roll-back state are recorded together, in one replacement of the file.
    const std::string saveError = SaveState(store, next, UpdateStateKeys::kRollBackAndVersion);
    if (!saveError.empty()) LogSaveFailure("save-rollback-state", saveError);
    Log().Write("install", {Field("step", "watch"), Field("version", newVersion),
                            Field("backupVersion", next.backupVersion)});
    if (!saveError.empty()) LogSaveFailure("save-version", saveError);
    Log().Write("install", {Field("step", "record"), Field("version", next.version)});
  } catch (...) {
    Log().Write("failure", {Field("step", "install"), Field("error", CurrentExceptionText())});
  }
  return result;
}

}  // namespace orvex
