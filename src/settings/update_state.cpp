/*
 * Stores the updater's roll-back state and staged-download record in [UPDATE] of a settings file.
 * Each load reads the whole text into a TIniSnapshot and takes each key over its default. Each
 * save goes through SaveValues, which edits the keys one at a time into the file's current text
 * with SetIniValue and writes the result in a single ReplaceSettingsText, so a failure part way
 * leaves the file untouched.
 */
#include "settings/update_state.h"

#include <charconv>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "core/exception.h"
#include "core/ini_text.h"
#include "platform/files.h"
#include "settings/ini_snapshot.h"
#include "settings/settings_text.h"

namespace orvex {

namespace {

const char kSection[] = "UPDATE";

// Sets each key in one replacement of the file at `path`.
void SaveValues(const std::string& path,
                const std::vector<std::pair<const char*, std::string>>& values) {
  std::optional<std::string> text = ReadSettingsText(path);
  // An existing file that cannot be read must not be replaced by one holding the record alone.
  if (!text && platform::FileExists(path)) {
    throw EInOutError(FormatMessage("Unable to write to %s", path));
  }
  // A file that does not exist starts from an empty text.
  if (!text) text = std::string();
  for (const auto& [key, value] : values) {
    text = SetIniValue(*text, kSection, key, value);
    // A key SetIniValue cannot set stops the save before the file is touched.
    if (!text) throw EInOutError(FormatMessage("Unable to write to %s", path));
  }
  if (!ReplaceSettingsText(path, *text)) {
    throw EInOutError(FormatMessage("Unable to write to %s", path));
  }
}

}  // namespace

UpdateState TUpdateStateStore::Load() const {
  // A missing or unreadable file reads as empty text, so every field takes its default.
  const TIniSnapshot ini(ReadSettingsText(path_).value_or(""));
  const UpdateState defaults;
  UpdateState state;
  state.version = ini.ReadNumber(kSection, "version", defaults.version);
  state.failedVersion = ini.ReadNumber(kSection, "failedVersion", defaults.failedVersion);
  state.backupVersion = ini.ReadNumber(kSection, "backupVersion", defaults.backupVersion);
  state.watchedVersion = ini.ReadNumber(kSection, "watchedVersion", defaults.watchedVersion);
  state.badStarts = ini.ReadNumber(kSection, "badStarts", defaults.badStarts);
  return state;
}

void TUpdateStateStore::Save(const UpdateState& state, UpdateStateKeys keys) const {
  // Keys missing from the file are added in this order, at the end of the section.
  std::vector<std::pair<const char*, std::string>> values = {
      {"failedVersion", std::to_string(state.failedVersion)},
      {"backupVersion", std::to_string(state.backupVersion)},
      {"watchedVersion", std::to_string(state.watchedVersion)},
      {"badStarts", std::to_string(state.badStarts)},
  };
  // The version comes last, so when absent from the file it lands after the four roll-back keys.
  if (keys == UpdateStateKeys::kRollBackAndVersion) {
    values.emplace_back("version", std::to_string(state.version));
  }
  SaveValues(path_, values);
}

StagedUpdate TUpdateStateStore::LoadStaged() const {
  const TIniSnapshot ini(ReadSettingsText(path_).value_or(""));
  StagedUpdate staged;
  staged.version = ini.ReadNumber(kSection, "stagedVersion", staged.version);
  const std::string size = ini.ReadText(kSection, "stagedSize", "");
  // -1 stays unless the whole text is a non-negative decimal number: an empty text, "12kB" or "-5"
  // each leave -1.
  std::int64_t bytes = -1;
  const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), bytes);
  if (error == std::errc() && end == size.data() + size.size() && bytes >= 0) staged.size = bytes;
  staged.sha256 = ini.ReadText(kSection, "stagedSha256", "");
  return staged;
}

void TUpdateStateStore::SaveStaged(const StagedUpdate& staged) const {
  // All three keys change in one replacement, so the file holds either the old three or the new
  // three.
  SaveValues(path_, {{"stagedVersion", std::to_string(staged.version)},
                     {"stagedSize", std::to_string(staged.size)},
                     {"stagedSha256", staged.sha256}});
}

}  // namespace orvex
