/*
 * Reads the launcher's settings file into a SetupSettings record and lists what did not take.
 * ReadSetupFile reads the text once into a TIniSnapshot and lets FindStrayLines walk its lines for
 * unknown, repeated and stray sections and keys. It then reads each [RUN] and [UPDATE] setting
 * over its default. The local ReadNumber reports numbers that do not convert, and RefuseOutOfRange
 * replaces a maxSize or waitMax outside its range. A missing file still yields a full record of
 * defaults plus a kMissingFile finding.
 */
#include "settings/setup_settings.h"

#include <array>
#include <set>
#include <string_view>

#include "core/ini_text.h"
#include "core/integer_rule.h"
#include "core/text.h"
#include "settings/ini_snapshot.h"
#include "settings/nearest_name.h"
#include "settings/settings_text.h"

namespace orvex {

namespace {

// The section names FindStrayLines accepts, compared without case; each has its key list in
// KeysOf.
constexpr std::array<std::string_view, 2> kSections = {"RUN", "UPDATE"};
constexpr std::array<std::string_view, 3> kRunKeys = {"memory", "keepRunning", "jarName"};
// The updater's record (backupVersion and the rest) stands in this file too when updates go
// beside the launcher (appDataUpdate=0), with a download staged behind the application.
constexpr std::array<std::string_view, 16> kUpdateKeys = {
    "appDataUpdate", "url",           "version",       "maxSize",
    "publicKey",     "caFile",        "proxy",         "maxVersion",
    "waitMax",       "backupVersion", "failedVersion", "watchedVersion",
    "badStarts",     "stagedVersion", "stagedSize",    "stagedSha256"};

// FindStrayLines asks only while in a known section, so the empty span is not reached from it.
std::span<const std::string_view> KeysOf(std::string_view section) {
  if (SameText(section, "RUN")) return kRunKeys;
  if (SameText(section, "UPDATE")) return kUpdateKeys;
  return {};
}

bool Known(std::string_view name, std::span<const std::string_view> known) {
  for (const std::string_view candidate : known) {
    if (SameText(name, candidate)) return true;
  }
  return false;
}

// The names and sections that do not take, line by line, by the reader's own rules.
void FindStrayLines(const std::string& text, TSettingFindings& findings) {
  // Holds lower-cased names, so "[run]" after "[RUN]" counts as a repeat.
  std::set<std::string> sectionsSeen;
  std::set<std::string> keysSeen;
  std::string section;
  bool reading = false;  // in the first section of a known name
  bool inAnySection = false;
  for (const IniLine& line : ListIniLines(text)) {
    if (line.kind == IniLine::Kind::kSection) {
      inAnySection = true;
      section = line.section;
      // Repeated keys are judged within one section head at a time.
      keysSeen.clear();
      const bool known = Known(section, kSections);
      const bool first = sectionsSeen.insert(LowerCase(section)).second;
      // The keys of an unknown or repeated section go unchecked below, since only the first
      // section of a known name is read.
      reading = known && first;
      if (!known) {
        findings.Add({SettingProblem::kUnknownSection,
                      section,
                      {},
                      {},
                      {},
                      NearestName(section, kSections)});
      } else if (!first) {
        findings.Add({SettingProblem::kRepeated, section, {}, {}, {}, {}});
      }
      continue;
    }
    // Each line before the first head is its own finding, whatever its key.
    if (!inAnySection) {
      findings.Add({SettingProblem::kOutsideSection, {}, line.key, {}, {}, {}});
      continue;
    }
    if (!reading) continue;  // told once, with its section head
    const std::span<const std::string_view> keys = KeysOf(section);
    // Unknown keys never enter keysSeen, so every occurrence of the same unknown key is a separate
    // kUnknownKey finding.
    if (!Known(line.key, keys)) {
      findings.Add(
          {SettingProblem::kUnknownKey, section, line.key, {}, {}, NearestName(line.key, keys)});
    } else if (!keysSeen.insert(LowerCase(line.key)).second) {
      // `text` records the later value, which is ignored.
      findings.Add({SettingProblem::kRepeated, section, line.key, line.value, {}, {}});
    }
  }
}

// ReadNumber that tells a value that is there but does not read.
// An [UPDATE] number outside what its key allows: a finding, and the default takes its place.
void RefuseOutOfRange(std::int32_t& value, const char* key, std::int32_t fallback,
                      TSettingFindings& findings) {
  // `text` is the refused value and `used` the default that replaces it, e.g. maxSize=0 gives "0"
  // and "1024".
  findings.Add({SettingProblem::kOutOfRange,
                "UPDATE",
                key,
                std::to_string(value),
                std::to_string(fallback),
                {}});
  value = fallback;
}

std::int32_t ReadNumber(const TIniSnapshot& ini, const char* section, const char* key,
                        std::int32_t fallback, TSettingFindings& findings) {
  // Tells a missing key, which silently takes the fallback, from one that is present.
  const std::optional<std::string> text = FindIniValue(ini.Text(), section, key);
  if (!text) return fallback;
  std::int32_t value = 0;
  // Converts the snapshot's reading, so its length cut and read rules apply, while the finding
  // quotes the raw value found above.
  if (TextToInteger(ini.ReadText(section, key, ""), value)) return value;
  findings.Add({SettingProblem::kNotANumber, section, key, *text, std::to_string(fallback), {}});
  return fallback;
}

}  // namespace

SetupReading ReadSetupFile(const std::string& path) {
  TSettingFindings findings;
  const std::optional<std::string> text = ReadSettingsText(path);
  // The path goes in `text`; reading carries on over an empty text so every default is still set.
  if (!text) findings.Add({SettingProblem::kMissingFile, {}, {}, path, {}, {}});
  const TIniSnapshot ini(text.value_or(""));
  FindStrayLines(ini.Text(), findings);

  SetupReading reading;
  RunSettings& run = reading.settings.run;
  run.memory = ini.ReadText("RUN", "memory", run.memory);
  // Any nonzero number is true; the fallback passed is 1 or 0 from the record's own default.
  run.keepRunning = ReadNumber(ini, "RUN", "keepRunning", run.keepRunning ? 1 : 0, findings) != 0;
  run.jarName = ini.ReadText("RUN", "jarName", run.jarName);
  UpdateSettings& update = reading.settings.update;
  const UpdateSettings defaults;
  update.appDataUpdate =
      ReadNumber(ini, "UPDATE", "appDataUpdate", defaults.appDataUpdate, findings);
  update.url = ini.ReadText("UPDATE", "url", defaults.url);
  update.version = ReadNumber(ini, "UPDATE", "version", defaults.version, findings);
  update.maxSizeMiB = ReadNumber(ini, "UPDATE", "maxSize", defaults.maxSizeMiB, findings);
  // Checked after the read, so only a 0 or negative value that did convert is refused here; a
  // failed read has already given the positive default.
  if (update.maxSizeMiB <= 0) {
    RefuseOutOfRange(update.maxSizeMiB, "maxSize", defaults.maxSizeMiB, findings);
  }
  update.publicKey = ini.ReadText("UPDATE", "publicKey", defaults.publicKey);
  update.caFile = ini.ReadText("UPDATE", "caFile", defaults.caFile);
  update.proxy = ini.ReadText("UPDATE", "proxy", defaults.proxy);
  update.maxVersion = ReadNumber(ini, "UPDATE", "maxVersion", defaults.maxVersion, findings);
  update.waitMaxSeconds = ReadNumber(ini, "UPDATE", "waitMax", defaults.waitMaxSeconds, findings);
  // Negative waits are refused; 0 is kept and means waiting until the download ends.
  if (update.waitMaxSeconds < 0) {
    RefuseOutOfRange(update.waitMaxSeconds, "waitMax", defaults.waitMaxSeconds, findings);
  }
  reading.findings = findings.List();
  return reading;
}

SetupSettings ReadSetupSettings(const std::string& path) {
  return ReadSetupFile(path).settings;
}

}  // namespace orvex
