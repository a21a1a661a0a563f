/*
 * Checks that ReadSetupSettings turns the setup file into one record of RUN and UPDATE fields in a
 * single read, with defaults for anything missing, repeated or malformed. Describe prints the
 * compared fields on one line, so each case matches one expected string, and kDefaults is that
 * line for a record with nothing applied. A second test covers waitMax alone.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "settings/setup_file.h"
#include "settings/setup_settings.h"
#include "support/temp_dir.h"

namespace orvex {
namespace {

// What one whole record reads as: the RUN and UPDATE fields side by side.
std::string Describe(const SetupSettings& s) {
  // waitMax and the update-state keys are not part of this line; they are checked elsewhere.
  return "memory=" + s.run.memory + " keepRunning=" + (s.run.keepRunning ? "1" : "0") +
         " jarName=" + s.run.jarName + " | url=" + s.update.url +
         " appDataUpdate=" + std::to_string(s.update.appDataUpdate) +
         " version=" + std::to_string(s.update.version) +
         " maxSize=" + std::to_string(s.update.maxSizeMiB) + " publicKey=" + s.update.publicKey +
         " caFile=" + s.update.caFile;
}

// Both an absent file and an empty file must produce exactly this line.
const char kDefaults[] =
    "memory=128 keepRunning=0 jarName=AppRunner | url= appDataUpdate=1 version=1 maxSize=1024 "
    "publicKey= caFile=";

TEST(SetupSettingsTest, TheRecordReadsEveryKeyInOnePass) {
  struct Case {
    const char* what;
    std::optional<std::string> file;  // nothing: no settings file
    std::string expected;
  };
  // The first of a repeated key or section wins. A value is trimmed and loses one pair of quotes,
  // so the quoted "My App" gives My App. "$10" reads as 16, and text after a value such as " ; MB"
  // stays part of it. A number with trailing text or an exponent keeps its default, and a maxSize
  // of 0 or below falls back to 1024.
  const Case cases[] = {
      {"no file: every default", std::nullopt, kDefaults},
      {"an empty file: every default", "", kDefaults},
      {"a file without BOM, every key",
       "[RUN]\nmemory=512\nkeepRunning=1\njarName=Client\n[UPDATE]\nurl=http://h/app/\n"
       "appDataUpdate=0\nversion=7\nmaxSize=5\npublicKey=k.pem\ncaFile=ca.pem\n",
       "memory=512 keepRunning=1 jarName=Client | url=http://h/app/ appDataUpdate=0 version=7 "
       "maxSize=5 publicKey=k.pem caFile=ca.pem"},
      {"a UTF-8 byte-order mark before the first section",
       "\xEF\xBB\xBF[RUN]\r\nmemory=512\r\njarName=MyApp\r\n[UPDATE]\r\nversion=3\r\n",
       "memory=512 keepRunning=0 jarName=MyApp | url= appDataUpdate=1 version=3 maxSize=1024 "
       "publicKey= caFile="},
      {"missing keys keep their defaults", "[UPDATE]\nversion=4\n",
       "memory=128 keepRunning=0 jarName=AppRunner | url= appDataUpdate=1 version=4 maxSize=1024 "
       "publicKey= caFile="},
      {"the first key and the first section win",
       "[RUN]\nmemory=200\nmemory=300\n[UPDATE]\nversion=2\n[UPDATE]\nversion=9\nurl=x\n",
       "memory=200 keepRunning=0 jarName=AppRunner | url= appDataUpdate=1 version=2 maxSize=1024 "
       "publicKey= caFile="},
      {"malformed numbers keep the defaults",
       "[RUN]\nkeepRunning=yes\n[UPDATE]\nversion=7 beta\nappDataUpdate=zero\nmaxSize=1e3\n",
       kDefaults},
      {"a maxSize of 0 or less is the default", "[UPDATE]\nmaxSize=-3\n", kDefaults},
      {"blanks trimmed, one pair of quotes removed, CR LF",
       "[run]\r\n  JARNAME =  \"My App\"  \r\n[Update]\r\nurl = 'http://h/' \r\nversion= $10\r\n",
       "memory=128 keepRunning=0 jarName=My App | url=http://h/ appDataUpdate=1 version=16 "
       "maxSize=1024 publicKey= caFile="},
      {"comment lines and text after a value",
       "[RUN]\n; memory=1\nmemory=64 ; MB\n[UPDATE]\n;url=http://old/\n",
       "memory=64 ; MB keepRunning=0 jarName=AppRunner | url= appDataUpdate=1 version=1 "
       "maxSize=1024 publicKey= caFile="},
  };
  for (const Case& c : cases) {
    test::TempDir dir("orvex-setup");
    // The std::nullopt case writes nothing, so the read finds no file.
    if (c.file) test::WriteFile(dir.Path() / kSetupFileName, *c.file);
    EXPECT_EQ(Describe(ReadSetupSettings(dir.Dir() + kSetupFileName)), c.expected) << c.what;
  }
}

// waitMax: seconds of the wait window before the current jar starts; 0, the default, waits for
// the whole download, and a value that does not take keeps it.
TEST(SetupSettingsTest, WaitMaxIsAWholeNumberOfSecondsOrZero) {
  const struct {
    const char* file;
    std::int32_t expected;
  } cases[] = {
      {"", 0},
      {"[UPDATE]\nwaitMax=30\n", 30},
      {"[UPDATE]\nwaitMax=0\n", 0},
      {"[UPDATE]\nwaitMax=-1\n", 0},
      {"[UPDATE]\nwaitMax=ten\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    test::TempDir dir("orvex-setup");
    test::WriteFile(dir.Path() / kSetupFileName, c.file);
    // Only a whole number of 0 or more is taken: -1 and "ten" both leave the default 0, as does an
    // empty file.
    EXPECT_EQ(ReadSetupSettings(dir.Dir() + kSetupFileName).update.waitMaxSeconds, c.expected);
  }
}

}  // namespace
}  // namespace orvex
