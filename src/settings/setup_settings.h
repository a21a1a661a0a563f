#pragma once

#include <cstdint>
#include <string>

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
  std::string caFile;     // a PEM file beside the launcher; empty when not set
  // How the update server is reached: "system" (the system's proxy settings), "none" (directly)
  // or "http://[user:password@]host:port".
  std::string proxy = "system";
};

struct SetupSettings {
  RunSettings run;
  UpdateSettings update;
};

// The record from the settings file at `path`, read in one pass. A missing or unreadable file,
// section or key, and a number that does not convert, keep the defaults above. Never raises.
SetupSettings ReadSetupSettings(const std::string& path);

}  // namespace orvex
