/*
 * Reads the launcher's policy from a properties file and returns its key and value pairs in file
 * order, or nothing when the file cannot be opened, is not a regular file, is too large or cannot
 * be read. Only entry lines count; at most kMaxPolicyValues are kept, each value cut to
 * kMaxPolicyText characters.
 */
#include "platform/policy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ini_text.h"

namespace orvex::platform {

std::string DefaultPolicySource() {
  return "/etc/orvex-launcher/policy.properties";
}

std::optional<std::vector<PolicyValue>> ReadPolicyValues(const std::string& source) {
  // Not blocking: a FIFO put there must not hold up the start; only a regular file is read.
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // A missing or unopenable file gives nullopt, while a readable file with no entries gives an
  // empty list.
  if (fd < 0) return std::nullopt;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size > static_cast<off_t>(kMaxPolicyFileSize)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (count == 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
    if (text.size() > kMaxPolicyFileSize) {  // grew since it was measured
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  std::vector<PolicyValue> values;
  for (const IniLine& line : ListIniLines(text)) {
    if (line.kind != IniLine::Kind::kEntry) continue;
    // Entries past the cap are dropped without failing the read.
    if (values.size() == kMaxPolicyValues) break;
    values.push_back({line.key, line.value.substr(0, kMaxPolicyText)});
  }
  return values;
}

}  // namespace orvex::platform
