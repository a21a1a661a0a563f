/*
 * Path-based file helpers over POSIX calls: existence checks, creating and removing, renaming
 * without replacing, replacing moves, whole-file copies, packed timestamps, free space and
 * directory syncing. Descriptors opened here are held by the local Fd guard, which closes them on
 * every early return.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace orvex::platform {

const char kPathSeparator = '/';

namespace {

// Owns one descriptor; a negative value means none, so the destructor skips it.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Marks the guard empty before closing, so the destructor never closes the descriptor a second
  // time, and reports whether close succeeded.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const char* data, std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, data, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// stat follows links, so a link to a file counts, and so does anything else that is not a
// directory, such as a FIFO.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirectory(const std::string& path) {
  return ::mkdir(path.c_str(), 0700) == 0;
}

bool RemoveFile(const std::string& path) {
  // lstat: a link is judged (and removed) itself, whatever it points to.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  // A hard link fails when the target exists, so the rename never replaces a file; the unlink
  // then drops the old name. Directories and file systems without links use a checked rename.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  // EEXIST means the target name is taken, so the call refuses rather than falling back to a
  // rename that would replace it.
  if (errno == EEXIST) return false;
  struct stat st {};
  // The fallback rename runs only when the target is absent and the source is present.
  if (::lstat(to.c_str(), &st) == 0 || ::lstat(from.c_str(), &st) != 0) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// Replaces any target that is not a directory, first giving the moved file the target's permission
// and special bits (mask 07777).
bool MoveFileReplacing(const std::string& from, const std::string& to) {
  struct stat old {};
  if (::stat(to.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) return false;
    // The moved file is opened without following a link, so the mode lands on it alone. A file
    // system that keeps no modes refuses the change; the move goes ahead, as the text matters more.
    Fd moved(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (moved.get() >= 0) (void)::fchmod(moved.get(), old.st_mode & 07777);
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool CopyWholeFile(const std::string& from, const std::string& to) {
  Fd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (source.get() < 0) return false;
  struct stat st {};
  if (::fstat(source.get(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  // O_EXCL makes the copy fail when the target already exists; the new file takes the source's
  // permission bits.
  Fd target(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777));
  if (target.get() < 0) return false;
  static constexpr std::size_t kBlock = 64 * 1024;
  char block[kBlock];
  for (;;) {
    const ssize_t n = ::read(source.get(), block, kBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    if (!WriteAll(target.get(), block, static_cast<std::size_t>(n))) return false;
  }
  // Access and modification times are copied before the fsync, so the target's times match the
  // source's.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::futimens(target.get(), times) != 0) return false;
  if (::fsync(target.get()) != 0) return false;
  return target.Close();
}

// Packs the local modification time into 32 bits: 7 bits of years since 1980, then 4 of month, 5
// of day, 5 of hour, 6 of minute and 5 of seconds halved, so second 45 is stored as 22. The
// accepted range of 1980 to 2107 is what 7 bits (0 to 127) hold.
std::int32_t FileAge(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  struct tm local {};
  const time_t seconds = st.st_mtim.tv_sec;
  if (::localtime_r(&seconds, &local) == nullptr) return -1;
  const int year = local.tm_year + 1900;
  if (year < 1980 || year > 2107) return -1;
  const std::uint32_t packed = (static_cast<std::uint32_t>(year - 1980) << 25) |
                               (static_cast<std::uint32_t>(local.tm_mon + 1) << 21) |
                               (static_cast<std::uint32_t>(local.tm_mday) << 16) |
                               (static_cast<std::uint32_t>(local.tm_hour) << 11) |
                               (static_cast<std::uint32_t>(local.tm_min) << 5) |
                               static_cast<std::uint32_t>(local.tm_sec / 2);
  return static_cast<std::int32_t>(packed);
}

// Bytes available to unprivileged users: free blocks times fragment size, capped at the largest
// int64 value; -1 when statvfs fails.
std::int64_t FreeDiskSpace(const std::string& directory) {
  struct statvfs st {};
  if (::statvfs(directory.c_str(), &st) != 0) return -1;
  const unsigned long long bytes =
      static_cast<unsigned long long>(st.f_bavail) * static_cast<unsigned long long>(st.f_frsize);
  return bytes > 0x7fffffffffffffffULL ? 0x7fffffffffffffffLL : static_cast<std::int64_t>(bytes);
}

// Syncing the directory descriptor makes a creation or rename inside it durable.
bool FlushDirectory(const std::string& directory) {
  Fd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return false;
  return ::fsync(dir.get()) == 0;
}

// Returns XDG_DATA_HOME when it is set and non-empty, else HOME followed by /.local/share, else an
// empty string.
std::string UserDataDirectory() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && *data != '\0') return data;
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return std::string(home) + "/.local/share";
  return {};
}

}  // namespace orvex::platform
