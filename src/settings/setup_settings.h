#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "settings/setting_finding.h"

namespace orvex {

// [RUN] of the settings file beside the launcher: how the application starts.
struct RunSettings {
  std::string memory = "128";  // Java heap in MB, checked by CheckMemory before use
  bool keepRunning = false;
  std::string jarName = "AppRunner";  // checked by CheckJarName before use
};

// [UPDATE] of the settings file beside the launcher: where updates come from.
struct UpdateSettings {
  std::string url;  // empty or "0": updating is off
  std::int32_t appDataUpdate = 1;
  std::int32_t version = 1;  // the version of the jar beside the launcher
  // The cap on a jar of unannounced size, in MiB; a value of 0 or less gives the default.
  std::int32_t maxSizeMiB = 1024;
  std::string publicKey;  // a PEM file beside the launcher; empty when not set
  std::string caFile;     // a PEM or DER file beside the launcher; empty when not set
  // How the update server is reached: "system" (the system's proxy settings), "none" (directly)
  // or "http://[user:password@]host:port".
  std::string proxy = "system";
  // No version above this one is ever downloaded (a pin); the largest version when not set.
  std::int32_t maxVersion = std::numeric_limits<std::int32_t>::max();
  // How long the wait window waits for a download, in seconds, before the current jar starts and
  // the download goes on behind the application; 0 (or not set): until the download ends.
  std::int32_t waitMaxSeconds = 0;
};

struct SetupSettings {
  RunSettings run;
  UpdateSettings update;
};

// The record and every setting of the file that did not take (see SettingFinding).
struct SetupReading {
  SetupSettings settings;
  std::vector<SettingFinding> findings;
};

// The record from the settings file at `path`, read in one pass. A missing or unreadable file,
// section or key, and a number that does not convert, keep the defaults above; each of them,
// and every section or key no setting reads, is a finding. Never raises.
SetupReading ReadSetupFile(const std::string& path);
// The record alone.
SetupSettings ReadSetupSettings(const std::string& path);

}  // namespace orvex
