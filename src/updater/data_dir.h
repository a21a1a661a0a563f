#pragma once

#include <cstdint>
#include <string>

namespace orvex {

// The updater's data directory, ending in the path separator: with appDataUpdate 0 the
// installation directory itself; otherwise "." + the trimmed jar name in the user's data
// directory, created with its parents, or the installation directory when the system names no
// such directory or it fails (logged).
std::string ChooseDataDir(std::int32_t appDataUpdate, const std::string& jarName,
                          const std::string& exeDir);

}  // namespace orvex
