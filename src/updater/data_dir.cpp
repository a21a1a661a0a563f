/*
 * Picks the directory the updater works in. With appDataUpdate 0 it is the launcher's own
 * directory. Otherwise it is a folder named "." plus the trimmed jar name under the user's data
 * directory, created along with its parents. It falls back to the launcher's directory when no
 * data directory is given or a step throws.
 */
#include "updater/data_dir.h"

#include "core/text.h"
#include "log/launcher_log.h"
#include "platform/files.h"

namespace orvex {

namespace {

// Creates the directory and every missing parent; true when it exists afterwards.
bool MakeDirectoryPath(const std::string& path) {
  // The search starts at 1 so a leading separator, as in "/home/a", yields no empty parent; each
  // prefix up to a separator is made in turn.
  for (std::size_t at = path.find(platform::kPathSeparator, 1); at != std::string::npos;
       at = path.find(platform::kPathSeparator, at + 1)) {
    const std::string parent = path.substr(0, at);
    if (!platform::DirectoryExists(parent)) platform::MakeDirectory(parent);
  }
  if (!platform::DirectoryExists(path)) platform::MakeDirectory(path);
  return platform::DirectoryExists(path);
}

std::string UseAppDataDir(const std::string& jarName, const std::string& exeDir) {
  try {
    std::string dataDir = platform::UserDataDirectory();
    if (dataDir == "" || dataDir == "0") return exeDir;
    const char separator = platform::kPathSeparator;
    dataDir += std::string(1, separator) + "." + Trim(jarName) + separator;
    // Parents too: an account without the data directory's parent would never update.
    MakeDirectoryPath(dataDir.substr(0, dataDir.size() - 1));
    return dataDir;
  } catch (...) {
    // Any exception is logged, and the launcher's directory is used instead.
    Log().Write("failure", {Field("step", "data-dir"), Field("error", CurrentExceptionText())});
    return exeDir;
  }
}

}  // namespace

std::string ChooseDataDir(std::int32_t appDataUpdate, const std::string& jarName,
                          const std::string& exeDir) {
  if (appDataUpdate == 0) return exeDir;
  return UseAppDataDir(jarName, exeDir);
}

}  // namespace orvex
