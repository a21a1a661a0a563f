#include "settings/setup_settings.h"

#include "settings/ini_snapshot.h"
#include "settings/settings_text.h"

namespace orvex {

SetupSettings ReadSetupSettings(const std::string& path) {
  const TIniSnapshot ini(ReadSettingsText(path).value_or(""));
  SetupSettings settings;
  RunSettings& run = settings.run;
  run.memory = ini.ReadText("RUN", "memory", run.memory);
  run.keepRunning = ini.ReadFlag("RUN", "keepRunning", run.keepRunning);
  run.jarName = ini.ReadText("RUN", "jarName", run.jarName);
  UpdateSettings& update = settings.update;
  const UpdateSettings defaults;
  update.appDataUpdate = ini.ReadNumber("UPDATE", "appDataUpdate", defaults.appDataUpdate);
  update.url = ini.ReadText("UPDATE", "url", defaults.url);
  update.version = ini.ReadNumber("UPDATE", "version", defaults.version);
  update.maxSizeMiB = ini.ReadNumber("UPDATE", "maxSize", defaults.maxSizeMiB);
  if (update.maxSizeMiB <= 0) update.maxSizeMiB = defaults.maxSizeMiB;
  update.publicKey = ini.ReadText("UPDATE", "publicKey", defaults.publicKey);
  update.caFile = ini.ReadText("UPDATE", "caFile", defaults.caFile);
  update.proxy = ini.ReadText("UPDATE", "proxy", defaults.proxy);
  return settings;
}

}  // namespace orvex
