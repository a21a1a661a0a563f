#include "settings/update_state.h"

#include <optional>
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

}  // namespace

UpdateState TUpdateStateStore::Load() const {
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
  std::vector<std::pair<const char*, std::int32_t>> values = {
      {"failedVersion", state.failedVersion},
      {"backupVersion", state.backupVersion},
      {"watchedVersion", state.watchedVersion},
      {"badStarts", state.badStarts},
  };
  if (keys == UpdateStateKeys::kRollBackAndVersion) values.emplace_back("version", state.version);

  std::optional<std::string> text = ReadSettingsText(path_);
  // An existing file that cannot be read must not be replaced by one holding the record alone.
  if (!text && platform::FileExists(path_)) {
    throw EInOutError(FormatMessage("Unable to write to %s", path_));
  }
  if (!text) text = std::string();
  for (const auto& [key, value] : values) {
    text = SetIniValue(*text, kSection, key, std::to_string(value));
    if (!text) throw EInOutError(FormatMessage("Unable to write to %s", path_));
  }
  if (!ReplaceSettingsText(path_, *text)) {
    throw EInOutError(FormatMessage("Unable to write to %s", path_));
  }
}

}  // namespace orvex
