/*
 * Wraps Win32 file handles behind FileHandle: opening by mode, a one-byte exclusive lock that
 * tells whether another process holds the file, bounded reads, looping writes, seeking, sizing and
 * truncating. Failures return kInvalidFile, -1 or false and leave the reason in the thread's last
 * error, which LastFileError turns into text, so it must be called before another system call
 * replaces that error.
 */
#include "platform/file_stream.h"

#include <windows.h>

namespace orvex::platform {
namespace {
HANDLE Native(FileHandle file) {
  return reinterpret_cast<HANDLE>(file);
}
}  // namespace

FileHandle OpenFile(const std::string& path, FileOpenMode mode) {
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  // While this handle is open, others may read the file but not write or delete it.
  DWORD share = FILE_SHARE_READ;
  switch (mode) {
    case FileOpenMode::Create:
      access = GENERIC_READ | GENERIC_WRITE;
      disposition = CREATE_ALWAYS;
      break;
    case FileOpenMode::CreateNew:
      // Fails when anything, a symbolic link included, stands at the path.
      access = GENERIC_READ | GENERIC_WRITE;
      disposition = CREATE_NEW;
      break;
    case FileOpenMode::OpenRead:
      break;
    case FileOpenMode::OpenReadWrite:
      access = GENERIC_READ | GENERIC_WRITE;
      break;
  }
  // No security attributes: the handle is not inheritable.
  HANDLE h = CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return kInvalidFile;
  return reinterpret_cast<FileHandle>(h);
}

FileHandle OpenLockedFile(const std::string& path, bool& heldElsewhere) {
  heldElsewhere = false;
  HANDLE h =
      CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return kInvalidFile;
  OVERLAPPED at{};
  // Locks byte 0 only, without waiting; a lock held by another handle gives ERROR_LOCK_VIOLATION,
  // reported as heldElsewhere.
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD error = GetLastError();
    heldElsewhere = error == ERROR_LOCK_VIOLATION;
    CloseHandle(h);
    // CloseHandle may change the last error, so the lock failure is put back for LastFileError.
    SetLastError(error);
    return kInvalidFile;
  }
  return reinterpret_cast<FileHandle>(h);
}

void CloseFile(FileHandle file) {
  CloseHandle(Native(file));
}

std::int64_t ReadFile(FileHandle file, void* data, std::size_t count) {
  // One read asks for at most 0x40000000 bytes so the size fits a DWORD: a 3 GiB request returns
  // at most 1 GiB, and 0 means end of file.
  DWORD size = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
  DWORD done = 0;
  if (!::ReadFile(Native(file), data, size, &done, nullptr)) return -1;
  return done;
}

std::int64_t WriteFile(FileHandle file, const void* data, std::size_t count) {
  std::size_t total = 0;
  while (total < count) {
    std::size_t left = count - total;
    DWORD size = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD done = 0;
    // A failed or empty write ends the loop: the bytes already written are returned, -1 only when
    // none were.
    if (!::WriteFile(Native(file), static_cast<const char*>(data) + total, size, &done, nullptr) ||
        done == 0)
      return total > 0 ? static_cast<std::int64_t>(total) : -1;
    total += done;
  }
  return static_cast<std::int64_t>(total);
}

std::int64_t SeekFile(FileHandle file, std::int64_t position) {
  LARGE_INTEGER to;
  to.QuadPart = position;
  LARGE_INTEGER now;
  if (!SetFilePointerEx(Native(file), to, &now, FILE_BEGIN)) return -1;
  return now.QuadPart;
}

std::int64_t FileSize(FileHandle file) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(Native(file), &size)) return -1;
  return size.QuadPart;
}

bool TruncateFile(FileHandle file, std::int64_t size) {
  // Moves the file pointer to size and cuts the file there, leaving the pointer at the new end.
  return SeekFile(file, size) == size && SetEndOfFile(Native(file));
}

bool FlushFile(FileHandle file) {
  return FlushFileBuffers(Native(file)) != 0;
}

std::string LastFileError() {
  DWORD code = GetLastError();
  char text[512] = {};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, text, sizeof text, nullptr);
  // Drops the line break, blanks and full stop that end the system's text.
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                        text[length - 1] == ' ' || text[length - 1] == '.'))
    text[--length] = 0;
  return std::string(text, length);
}

}  // namespace orvex::platform
