/*
 * Checks that a directory is owned by the effective user and is writable by neither group nor
 * others; LetEveryoneWrite adds write and search for others and keeps the other mode bits.
 */
#include "platform/directory_privacy.h"

#include <sys/stat.h>
#include <unistd.h>

namespace orvex::platform {

bool DirectoryIsPrivate(const std::string& directory) {
  struct stat st {};
  if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool LetEveryoneWrite(const std::string& directory) {
  struct stat st {};
  if (::stat(directory.c_str(), &st) != 0) return false;
  return ::chmod(directory.c_str(), (st.st_mode & 07777) | S_IWOTH | S_IXOTH) == 0;
}

}  // namespace orvex::platform
