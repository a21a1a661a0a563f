#include "settings/settings_text.h"

#include <cstdint>
#include <random>

#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/process.h"

namespace orvex {

namespace {

// A name no other save uses, even one running at the same time in another launcher: a name
// shared between two saves would let one of them move the other's half-written text into place.
std::string TemporaryName(const std::string& path) {
  static thread_local std::mt19937_64 generator = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  static const char kDigits[] = "0123456789abcdef";
  std::uint64_t bits = generator();
  std::string suffix(16, '0');
  for (char& digit : suffix) {
    digit = kDigits[bits & 15];
    bits >>= 4;
  }
  return path + ".new-" + suffix;
}

// The directory holding `path`, whose entries a replacement changes.
std::string DirectoryOf(const std::string& path) {
  const std::size_t end = path.find_last_of(platform::DirectoryDelimiters());
  return end == std::string::npos ? std::string(".") : path.substr(0, end + 1);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  if (!platform::FileExists(path)) return std::nullopt;
  const platform::FileHandle file = platform::OpenFile(path, platform::FileOpenMode::OpenRead);
  if (file == platform::kInvalidFile) return std::nullopt;
  std::string text;
  char buffer[8192];
  for (;;) {
    const std::int64_t count = platform::ReadFile(file, buffer, sizeof buffer);
    if (count < 0) {
      platform::CloseFile(file);
      return std::nullopt;
    }
    if (count == 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  platform::CloseFile(file);
  return text;
}

bool WriteWholeFile(const std::string& path, const std::string& text) {
  const platform::FileHandle file = platform::OpenFile(path, platform::FileOpenMode::CreateNew);
  if (file == platform::kInvalidFile) return false;
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < text.size()) {
    const std::int64_t count = platform::WriteFile(file, text.data() + done, text.size() - done);
    ok = count > 0;
    if (ok) done += static_cast<std::size_t>(count);
  }
  ok = ok && platform::FlushFile(file);
  platform::CloseFile(file);
  return ok;
}

}  // namespace

std::optional<std::string> ReadSettingsText(const std::string& path) {
  return ReadWholeFile(path);
}

bool ReplaceSettingsText(const std::string& path, const std::string& text) {
  // Created exclusively: a name taken by anything, a link included, is never written through.
  const std::string temporary = TemporaryName(path);
  if (!WriteWholeFile(temporary, text) || !platform::MoveFileReplacing(temporary, path)) {
    platform::RemoveFile(temporary);
    return false;
  }
  // The new name reaches the disk before the caller acts on what the text records.
  platform::FlushDirectory(DirectoryOf(path));
  return true;
}

}  // namespace orvex
