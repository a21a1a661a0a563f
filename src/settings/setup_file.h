#pragma once

namespace orvex {

// The settings file's name, beside the launcher and in the updater's data directory alike (with
// appDataUpdate=0 the two are one file).
inline constexpr char kSetupFileName[] = "setup.properties";

}  // namespace orvex
