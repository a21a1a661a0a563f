#pragma once

#include <string>

namespace orvex::platform {

// Whether only the user can change the directory's entries, so that no one else can swap the
// updater's files between its checks and its renames. POSIX: owned by the effective user and
// writable by neither group nor others. Windows: owned by the user (or by the owner the user's
// token gives what it makes: the administrators for an elevated administrator), and its access list
// lets no one else write (add, delete or rename entries, change the list or the owner), neither to
// the directory nor to the files that inherit from it; the system account and the administrators,
// who can take any file anyway, do not count. False for a missing directory or one the system
// cannot describe.
bool DirectoryIsPrivate(const std::string& directory);

// Lets everyone write to the directory (tests only: a data directory that is not private).
// POSIX: the mode's write bit for others; Windows: an entry for Everyone in its access list.
bool LetEveryoneWrite(const std::string& directory);

}  // namespace orvex::platform
