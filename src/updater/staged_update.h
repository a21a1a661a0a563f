#pragma once

#include <cstdint>
#include <string>

#include "settings/update_state.h"
#include "updater/update_paths.h"

namespace orvex {

// Where a verified download that finished while the application ran waits for the next start:
// beside the jar, never over it (the running application holds the jar open).
inline std::string StagedJarFile(const UpdatePaths& paths) {
  return paths.jarFile + ".staged";
}

// The record of the file at `path` as `version`: its size and SHA-256, read once. Raises when the
// file cannot be read.
StagedUpdate FingerprintFile(const std::string& path, std::int32_t version);

// Moves the verified download (paths.tmpFile) aside as the staged jar and records its version,
// size and digest through `store`. Raises on failure (the download is then gone, the record
// names nothing).
StagedUpdate StageDownload(const UpdatePaths& paths, std::int32_t version,
                           const TUpdateStateStore& store);

// What to do with a staged jar at start: install it, or drop it with the reason.
struct StagedDecision {
  bool install = false;
  std::string dropped;  // why it is not installed; empty when there is nothing to drop
};
// `record`: the store's; `wanted`: its version is still one to install (newer, not rolled back,
// within the pin); `found`: the staged file's own fingerprint, or nothing when it is missing.
StagedDecision DecideStaged(const StagedUpdate& record, bool wanted, const StagedUpdate* found);

}  // namespace orvex
