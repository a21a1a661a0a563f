#pragma once

#include <string>

namespace orvex {

// The updater's files in its data directory, named after the jar (used as read: only the data
// directory's own name is trimmed).
struct UpdatePaths {
  std::string dataDir;     // ends in the path separator
  std::string tmpFile;     // the download; renamed to the jar when installed
  std::string jarFile;     // the installed update
  std::string oldFile;     // the backup of the jar it replaced
  std::string partFile;    // a copy older launchers made beside the jar; removed if one was left
  std::string lockFile;    // held for the length of a download and install
  std::string failedFile;  // where a rolled-back jar goes
};

inline UpdatePaths UpdatePathsFor(const std::string& dataDir, const std::string& jarName) {
  UpdatePaths paths;
  paths.dataDir = dataDir;
  paths.tmpFile = dataDir + jarName + ".tmp";
  paths.jarFile = dataDir + jarName + ".jar";
  paths.oldFile = dataDir + jarName + ".old";
  paths.partFile = paths.jarFile + ".part";
  paths.lockFile = dataDir + jarName + ".lock";
  paths.failedFile = dataDir + jarName + ".failed";
  return paths;
}

}  // namespace orvex
