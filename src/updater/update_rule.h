#pragma once

#include <cstdint>

namespace orvex {

enum class UpdateDecision {
  kNone,            // nothing published (-1) or nothing newer than what is here
  kDownload,        // newer than both the data directory's and the installation's version
  kRolledBackOnce,  // newer, but that version was rolled back once: never fetched again
};

// What the version check does with the published version: download it only when it is newer
// (signed comparison) than both the data directory's and the installation's version and it is
// not the version rolled back before. -1 means no version was obtained.
UpdateDecision DecideUpdate(std::int32_t remote, std::int32_t local, std::int32_t installed,
                            std::int32_t failed);

// Whether the launcher starts the data directory's jar rather than the installation's: when the
// jar is there and its recorded version is above the installation's, whatever the version check
// said, so a server that is down or a signature spoiled on the path never moves users back to
// the install-time version. Only a manifest taken without a public key still sends them back:
// `unsignedRemote` (-1 when no such manifest was taken) at or below the installation's version
// starts the installation's jar, the way a publisher without a key goes back.
bool UseDataDirJar(std::int32_t recorded, std::int32_t installed, std::int32_t unsignedRemote,
                   bool jarExists);

}  // namespace orvex
