#include "settings/settings_text.h"

#include "platform/file_stream.h"
#include "platform/files.h"

namespace orvex {

namespace {

std::string PendingName(const std::string& path) {
  return path + ".new";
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
  if (platform::FileExists(path)) return ReadWholeFile(path);
  // Only a replacement stopped between its last two steps leaves the new text without the file:
  // the text was flushed before the old file was dropped.
  return ReadWholeFile(PendingName(path));
}

bool ReplaceSettingsText(const std::string& path, const std::string& text) {
  const std::string pending = PendingName(path);
  platform::RemoveFile(pending);  // left by a replacement that was cut short
  if (!WriteWholeFile(pending, text)) {
    platform::RemoveFile(pending);
    return false;
  }
  // The platform's rename never replaces a file: the old one goes first. Until the rename the
  // new text waits, whole and flushed, where ReadSettingsText finds it.
  if (platform::FileExists(path) && !platform::RemoveFile(path)) {
    platform::RemoveFile(pending);
    return false;
  }
  return platform::RenameFile(pending, path);
}

}  // namespace orvex
