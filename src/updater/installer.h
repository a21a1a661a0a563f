#pragma once

#include <cstdint>

#include "settings/update_state.h"
#include "updater/update_paths.h"

namespace orvex {

enum class InstallOutcome {
  kSkipped,    // the download is not newer than the jar: nothing changed
  kFailed,     // a flush or rename failed: the jar in place is the one before
  kInstalled,  // the jar holds the new version, recorded with its backup and watch
};

struct InstallResult {
  InstallOutcome outcome = InstallOutcome::kFailed;
  UpdateState state;  // the record after the install (the one given unless installed)
};

// Swaps the downloaded jar (paths.tmpFile) in: flushes it, then replaces the jar by two renames,
// the old one kept as the backup and the download taking the jar's name (installed, no download
// is left beside the jar). Installed, it records `newVersion` as the data
// directory's version, the backup's version (the one given in `state`, when there was a jar) and
// the start of the watch, in one save through `store`. Logs each step; never raises.
InstallResult InstallJar(const UpdatePaths& paths, std::int32_t newVersion,
                         const UpdateState& state, const TUpdateStateStore& store);

}  // namespace orvex
