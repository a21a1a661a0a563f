#include "updater/installer.h"

#include "core/exception.h"
#include "log/launcher_log.h"
#include "platform/files.h"
#include "updater/state_record.h"

namespace orvex {

namespace {

// Copies and renames; the outcome and whether a backup was made.
InstallOutcome PlaceJar(const UpdatePaths& paths, bool& hadJar) {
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
  hadJar = platform::FileExists(paths.jarFile);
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
    bool hadJar = false;
    result.outcome = PlaceJar(paths, hadJar);
    if (result.outcome != InstallOutcome::kInstalled) return result;
    // The renames reach the disk before the version that depends on them is recorded.
    platform::FlushDirectory(paths.dataDir);
    UpdateState& next = result.state;
    next.backupVersion = hadJar ? state.version : -1;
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
