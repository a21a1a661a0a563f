#include "updater/installer.h"

#include <cstring>

#include "core/exception.h"
#include "log/launcher_log.h"
#include "platform/file_stream.h"
#include "platform/files.h"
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

// Copies and renames; the outcome and how the jar came to hold the download.
InstallOutcome PlaceJar(const UpdatePaths& paths, Placement& placement) {
  // An install cut short between its renames and its record left the new bytes in the jar and
  // the jar before them as the backup. Rotating again would make the backup a copy of the new
  // version, labelled with the old one: a later roll-back would then "restore" the version it
  // rolls back. The bytes stay where they are and only the record is made, whatever the files'
  // ages say (the download may be as old as the jar copied from the one before it).
  if (platform::FileExists(paths.jarFile) && SameBytes(paths.tmpFile, paths.jarFile)) {
    Log().Write("install", {Field("step", "already-in-place"), Field("file", paths.jarFile)});
    placement = Placement::kAlreadyThere;
    return InstallOutcome::kInstalled;
  }
  // A missing jar has age -1, so a first installation always goes ahead.
  if (platform::FileAge(paths.tmpFile) <= platform::FileAge(paths.jarFile)) {
    Log().Write("install", {Field("skipped", "download not newer than the jar"),
                            Field("file", paths.jarFile)});
    return InstallOutcome::kSkipped;
  }
  // The new copy is made whole beside the jar first, so the jar is missing only between the
  // two renames below, never during the copy.
  platform::RemoveFile(paths.partFile);  // left over from an installation that was cut short
  const bool copied = platform::CopyWholeFile(paths.tmpFile, paths.partFile);
  Log().Write("install", {Field("step", "copy"), Field("ok", copied ? 1 : 0),
                          Field("from", paths.tmpFile), Field("to", paths.partFile)});
  if (!copied) {
    platform::RemoveFile(paths.partFile);
    return InstallOutcome::kFailed;
  }
  const bool hadJar = platform::FileExists(paths.jarFile);
  placement = hadJar ? Placement::kRotated : Placement::kFirst;
  if (hadJar) {
    // The backup rotates only when there is a jar to take its place.
    platform::RemoveFile(paths.oldFile);
    const bool moved = platform::RenameFile(paths.jarFile, paths.oldFile);
    Log().Write("install", {Field("step", "backup"), Field("ok", moved ? 1 : 0),
                            Field("from", paths.jarFile), Field("to", paths.oldFile)});
    if (!moved) {
      platform::RemoveFile(paths.partFile);
      return InstallOutcome::kFailed;
    }
  }
  const bool placed = platform::RenameFile(paths.partFile, paths.jarFile);
  Log().Write("install", {Field("step", "place"), Field("ok", placed ? 1 : 0),
                          Field("from", paths.partFile), Field("to", paths.jarFile)});
  if (!placed) {
    if (hadJar) {
      const bool undone = platform::RenameFile(paths.oldFile, paths.jarFile);  // roll back
      Log().Write("install", {Field("step", "undo-backup"), Field("ok", undone ? 1 : 0)});
    }
    platform::RemoveFile(paths.partFile);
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
