#include "updater/rollback.h"

#include "log/launcher_log.h"
#include "platform/files.h"
#include "updater/rollback_rule.h"
#include "updater/state_record.h"
#include "updater/update_lock.h"

namespace orvex {

namespace {

const char* VerdictName(StartVerdict verdict) {
  switch (verdict) {
    case StartVerdict::NotWatched:
      return "not-watched";
    case StartVerdict::Proven:
      return "proven";
    case StartVerdict::Bad:
      return "early-failure";
    case StartVerdict::RollBack:
      return "roll-back";
  }
  return "";
}

}  // namespace

UpdateState RollBack(const UpdatePaths& paths, const UpdateState& state,
                     std::int32_t installedVersion, const TUpdateStateStore& store) {
  UpdateState next = state;
  try {
    const std::int32_t failed = state.version;
    const bool backup = state.backupVersion != -1 && platform::FileExists(paths.oldFile);
    Log().Write("rollback", {Field("step", "start"), Field("failedVersion", failed),
                             Field("backupVersion", backup ? state.backupVersion : -1)});
    // Two renames, as the install makes them: the failed jar goes aside first, so a crash in
    // between leaves no data-directory jar and the installation's own jar starts.
    platform::RemoveFile(paths.failedFile);  // the jar of an earlier roll-back
    if (!platform::RenameFile(paths.jarFile, paths.failedFile)) {
      Log().Write("rollback", {Field("step", "set-aside"), Field("ok", 0),
                               Field("from", paths.jarFile), Field("to", paths.failedFile)});
      Log().Write("rollback",
                  {Field("skipped", "failed jar cannot be set aside"), Field("version", failed)});
      return state;  // the watch stays: the next early failure tries again
    }
    Log().Write("rollback", {Field("step", "set-aside"), Field("ok", 1),
                             Field("from", paths.jarFile), Field("to", paths.failedFile)});
    bool restored = false;
    if (backup) {
      restored = platform::RenameFile(paths.oldFile, paths.jarFile);
      Log().Write("rollback", {Field("step", "restore"), Field("ok", restored ? 1 : 0),
                               Field("from", paths.oldFile), Field("to", paths.jarFile)});
    }
    next.failedVersion = failed;
    // Without a backup the data directory holds no jar: its version says nothing newer than
    // the installation's, and the installation's own jar starts, as on an offline start.
    next.version = restored ? state.backupVersion : installedVersion;
    if (restored) next.backupVersion = -1;
    next.watchedVersion = -1;
    next.badStarts = 0;
    // The failed version, the version and the ended watch go to the disk together.
    const std::string saveError = SaveState(store, next, UpdateStateKeys::kRollBackAndVersion);
    if (!saveError.empty()) {
      LogSaveFailure("save-rollback-state", saveError);
      LogSaveFailure("save-version", saveError);
    }
    Log().Write("rollback", {Field("step", "record"), Field("version", next.version),
                             Field("failedVersion", next.failedVersion)});
  } catch (...) {
    Log().Write("failure", {Field("step", "rollback"), Field("error", CurrentExceptionText())});
  }
  return next;
}

UpdateState NoteApplicationEnd(const UpdatePaths& paths, const UpdateState& state,
                               std::int32_t installedVersion, const std::string& startedJar,
                               std::optional<int> exitStatus, std::int64_t startedMs,
                               std::int64_t endedMs, const TUpdateStateStore& store) {
  UpdateState next = state;
  try {
    const std::int32_t startedVersion = startedJar == paths.jarFile ? state.version : -1;
    const WatchState watch{state.watchedVersion, state.badStarts};
    const StartJudgement judged =
        JudgeEndedStart(watch, startedVersion, exitStatus, startedMs, endedMs);
    if (judged.verdict == StartVerdict::NotWatched) return state;
    Log().Write("watch", {Field("version", watch.watchedVersion),
                          Field("verdict", VerdictName(judged.verdict)),
                          Field("badStarts", judged.next.badStarts)});
    const char* event = judged.verdict == StartVerdict::RollBack ? "rollback" : "watch";
    // The judgement changes the record, and a roll-back the files: both under the lock that an
    // install holds, so a launcher installing at the same moment never has its files or its
    // record overwritten by a judgement of the version it replaced.
    const TUpdateLock lock(paths.lockFile);
    if (!lock.Held()) {
      Log().Write(event, {Field("skipped", lock.Reason()), Field("file", paths.lockFile),
                          Field("version", watch.watchedVersion)});
      return state;  // not counted: the next early failure is judged again
    }
    const UpdateState recorded = store.Load();
    if (recorded != state) {
      Log().Write(event,
                  {Field("skipped", "record changed by another launcher"),
                   Field("version", watch.watchedVersion), Field("local", recorded.version)});
      return recorded;
    }
    if (judged.verdict == StartVerdict::RollBack) {
      return RollBack(paths, state, installedVersion, store);
    }
    next.watchedVersion = judged.next.watchedVersion;
    next.badStarts = judged.next.badStarts;
    const std::string saveError = SaveState(store, next, UpdateStateKeys::kRollBack);
    if (!saveError.empty()) LogSaveFailure("save-rollback-state", saveError);
  } catch (...) {
    Log().Write("failure", {Field("step", "watch"), Field("error", CurrentExceptionText())});
  }
  return next;
}

}  // namespace orvex
