#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "settings/update_state.h"
#include "updater/update_paths.h"

namespace orvex {

// Puts the backup (paths.oldFile) back in the jar's place, the failed jar aside as
// paths.failedFile, and records the outcome through `store` in one save: the failed version, and
// as the data directory's version the backup's (when restored) or else `installedVersion`, so
// that the installation's own jar starts. Returns the record after it (the one given when the
// failed jar could not be set aside). Logs each step; never raises.
UpdateState RollBack(const UpdatePaths& paths, const UpdateState& state,
                     std::int32_t installedVersion, const TUpdateStateStore& store);

// The application started from `startedJar` has ended: counts an early failure of the watched
// version and rolls it back on the last one. `state` is the record the start was made on;
// `startedMs` and `endedMs` are NowMs() readings. A judgement that changes anything is applied
// under the update lock and only while the record on the disk is still `state`: otherwise it is
// skipped (logged with the reason). Returns the record after it.
UpdateState NoteApplicationEnd(const UpdatePaths& paths, const UpdateState& state,
                               std::int32_t installedVersion, const std::string& startedJar,
                               std::optional<int> exitStatus, std::int64_t startedMs,
                               std::int64_t endedMs, const TUpdateStateStore& store);

}  // namespace orvex
