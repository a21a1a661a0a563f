/*
 * Tests the parsing of the updater's manifest text, the reading of its UTC expiry times, and the
 * rules a parsed manifest is held against. Table-driven cases feed text to ParseManifest and
 * compare the version, size, digest, name and expiry it yields, or expect an Exception for text it
 * must refuse. ParseUtcTime is checked on its own for the one date form it reads.
 * CheckManifestRules gets a Manifest and ManifestRules set per case, and the reason word of any
 * EManifestRefused it throws is compared.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/exception.h"
#include "support/expect_failure.h"
#include "updater/manifest.h"
#include "updater/manifest_check.h"
#include "updater/utc_time.h"

namespace orvex {
namespace {

const std::string kHex = "3ce0a06c10c13cdb7829dd1c8dfdabedd4ce903cabc6d24e5ff15c0c58312941";
const std::string kHexUpper = "3CE0A06C10C13CDB7829DD1C8DFDABEDD4CE903CABC6D24E5FF15C0C58312941";

// One text ParseManifest must take, with the fields it must yield; a size of -1 and an empty
// sha256 are what it yields when the text names neither.
struct Accepted {
  const char* name;
  std::string text;
  std::int32_t version;
  std::int64_t size;
  std::string sha256;
  std::string product = {};
  std::optional<std::int64_t> expires = {};
};

TEST(Manifest, Accepted) {
  // Only the first line carries the version; later lines are key=value pairs, and unknown keys,
  // empty lines and comment lines are passed over. The NUL cases build the text with an explicit
  // length: parsing stops at the NUL, so "size=x" after it is never seen, and the appended 9 does
  // not turn size 9 into 99. The version line keeps its looser reading: " 0x10" gives 16.
  const Accepted cases[] = {
      {"version only (older servers)", "7\n", 7, -1, ""},
      {"version without line end", "7", 7, -1, ""},
      {"size and digest", "3\nsize=307475\nsha256=" + kHex + "\n", 3, 307475, kHex},
      {"CR LF lines", "3\r\nsize=5\r\nsha256=" + kHex + "\r\n", 3, 5, kHex},
      {"CR lines", "3\rsize=5\rsha256=" + kHex, 3, 5, kHex},
      {"digest in capitals is kept in lowercase", "3\nsha256=" + kHexUpper, 3, -1, kHex},
      {"size only", "3\nsize=0\n", 3, 0, ""},
      {"largest size", "3\nsize=9223372036854775807\n", 3, INT64_MAX, ""},
      {"other keys and empty lines are skipped", "3\n\nnotes=hello\nsize=9\n# x\n", 3, 9, ""},
      {"a NUL ends the text", std::string("3\nsize=9\n\0size=x\n", 17), 3, 9, ""},
      {"a NUL cuts a line", std::string("3\nsize=9\0", 9) + "9\n", 3, 9, ""},
      {"version rule unchanged", " 0x10\nsize=1", 16, 1, ""},
      {"name and expiry", "3\nname=AppRunner\nexpires=2027-01-31T00:00:00Z\n", 3, -1, "",
       "AppRunner", 1801353600},
      {"a name with blanks", "3\r\nname=My App\r\n", 3, -1, "", "My App"},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.name);
    // A throw becomes a test failure carrying the refusal text instead of ending the loop, so
    // later cases still run.
    try {
      const Manifest manifest = ParseManifest(c.text);
      EXPECT_EQ(manifest.version, c.version);
      EXPECT_EQ(manifest.size, c.size);
      EXPECT_EQ(manifest.sha256, c.sha256);
      EXPECT_EQ(manifest.name, c.product);
      EXPECT_EQ(manifest.expires, c.expires);
    } catch (const Exception& e) {
      ADD_FAILURE() << "refused: " << e.Message();
    }
  }
}

struct Refused {
  const char* name;
  std::string text;
};

TEST(Manifest, Refused) {
  // Size takes plain decimal digits only, within int64 range; the digest must be exactly 64
  // hexadecimal digits with nothing around them; a name must be non-empty and hold no path; any
  // key given twice is refused, even with the same value.
  const Refused cases[] = {
      {"no version", "\nsize=9\n"},
      {"empty", ""},
      {"not a version", "three\nsize=9\n"},
      {"size with a sign", "3\nsize=+9\n"},
      {"negative size", "3\nsize=-1\n"},
      {"size with a blank", "3\nsize= 9\n"},
      {"size with a trailing blank", "3\nsize=9 \n"},
      {"empty size", "3\nsize=\n"},
      {"hexadecimal size", "3\nsize=0x10\n"},
      {"size over 64 bits", "3\nsize=9223372036854775808\n"},
      {"size twice", "3\nsize=9\nsize=9\n"},
      {"digest too short", "3\nsha256=" + kHex.substr(1) + "\n"},
      {"digest too long", "3\nsha256=" + kHex + "0\n"},
      {"digest not hexadecimal", "3\nsha256=" + kHex.substr(1) + "g\n"},
      {"digest with a blank", "3\nsha256= " + kHex + "\n"},
      {"digest twice", "3\nsha256=" + kHex + "\nsha256=" + kHex + "\n"},
      {"empty name", "3\nname=\n"},
      {"name with a path", "3\nname=../AppRunner\n"},
      {"name twice", "3\nname=A\nname=A\n"},
      // An expiry that cannot be read would otherwise make the manifest valid for ever.
      {"expiry without zone", "3\nexpires=2027-01-31T00:00:00\n"},
      {"expiry as a date", "3\nexpires=2027-01-31\n"},
      {"expiry with an offset", "3\nexpires=2027-01-31T00:00:00+01:00\n"},
      {"expiry of an impossible day", "3\nexpires=2027-02-29T00:00:00Z\n"},
      {"empty expiry", "3\nexpires=\n"},
      {"expiry twice", "3\nexpires=2027-01-31T00:00:00Z\nexpires=2028-01-31T00:00:00Z\n"},
  };
  for (const Refused& c : cases) {
    EXPECT_THROW(ParseManifest(c.text), Exception) << c.name;
  }
}

TEST(Manifest, AMalformedLineIsNamedInTheFailure) {
  EXPECT_TRUE(test::FailsWith<Exception>([] { ParseManifest("3\nsize=12x\n"); },
                                         "Manifest line 'size=12x' is malformed"));
  // A size of a thousand digits overflows and is refused; its message must stay under 200
  // characters, so the line is not copied into it whole.
  const auto hostile =
      test::FailureOf<Exception>([] { ParseManifest("3\nsize=" + std::string(1000, '9')); });
  ASSERT_TRUE(hostile.has_value()) << "accepted";
  EXPECT_LT(hostile->Message().size(), 200u) << "a hostile line is shown shortened";
}

// Only the form YYYY-MM-DDTHH:MM:SSZ reads, giving seconds since 1970 as an int64; a leap second,
// hour 24, lowercase letters, a fraction, a sign or a leading blank give nullopt.
TEST(UtcTime, OnlyTheFullUtcFormReads) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> seconds;
  };
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2027-01-31T00:00:00Z", 1801353600},
      {"2000-02-29T23:59:59Z", 951868799},   // a leap day of a century divisible by 400
      {"2038-01-19T03:14:08Z", 2147483648},  // past 32 bits
      {"1969-12-31T23:59:59Z", -1},
      {"9999-12-31T23:59:59Z", 253402300799},
      {"1900-02-29T00:00:00Z", std::nullopt},  // 1900 was not a leap year
      {"2027-04-31T00:00:00Z", std::nullopt},
      {"2027-00-10T00:00:00Z", std::nullopt},
      {"2027-01-00T00:00:00Z", std::nullopt},
      {"2027-01-31T24:00:00Z", std::nullopt},
      {"2027-01-31T23:60:00Z", std::nullopt},
      {"2027-01-31T23:59:60Z", std::nullopt},
      {"2027-01-31t00:00:00z", std::nullopt},
      {"2027-01-31 00:00:00Z", std::nullopt},
      {"2027-01-31T00:00:00.5Z", std::nullopt},
      {"+027-01-31T00:00:00Z", std::nullopt},
      {" 2027-01-31T00:00:00Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseUtcTime(c.text), c.seconds) << c.text;
  }
}

// The rules a well-formed manifest is held against, with the reason word its refusal is logged
// with ("" when taken).
TEST(ManifestRules, RefuseReplayExpiryAndAnotherProduct) {
  Manifest manifest;
  manifest.version = 3;
  const std::int64_t expiry = 1801353600;  // 2027-01-31T00:00:00Z
  struct Case {
    const char* what;
    std::int32_t version;
    std::string name;
    std::optional<std::int64_t> expires;
    // keySet chooses whether publicKeyFile names a key file or is left empty; now is compared with
    // expires, both in seconds.
    bool keySet;
    std::int32_t recorded;
    std::int64_t now;
    const char* reason;
  };
  // Replay is refused only with a key set and a version below the recorded one, so 2 against 3 is
  // "replayed" with a key and taken without. Expiry holds through its own second: now equal to
  // expires passes, expires + 1 fails with or without a key. An empty name is not checked; any
  // other must equal jarName exactly, case included.
  const Case cases[] = {
      {"plain", 3, "", std::nullopt, true, 3, expiry, ""},
      {"the recorded version again", 3, "AppRunner", expiry, true, 3, expiry - 1, ""},
      {"newer than the recorded one", 4, "", std::nullopt, true, 3, 0, ""},
      {"signed and below the recorded one: a replay", 2, "", std::nullopt, true, 3, 0, "replayed"},
      {"without a key a lower version is an instruction", 2, "", std::nullopt, false, 3, 0, ""},
      {"at the expiry itself", 3, "", expiry, true, 3, expiry, ""},
      {"a second past its expiry", 3, "", expiry, true, 3, expiry + 1, "expired"},
      {"expired without a key too", 3, "", expiry, false, 3, expiry + 86400, "expired"},
      {"for another product", 3, "OtherApp", std::nullopt, true, 3, 0, "foreign-name"},
      {"name compared exactly", 3, "apprunner", std::nullopt, false, 3, 0, "foreign-name"},
  };
  for (const Case& c : cases) {
    manifest.version = c.version;
    manifest.name = c.name;
    manifest.expires = c.expires;
    ManifestRules rules;
    rules.publicKeyFile = c.keySet ? "update-key.pem" : "";
    rules.jarName = "AppRunner";
    rules.recordedVersion = c.recorded;
    rules.nowUtcSeconds = c.now;
    std::string reason;
    try {
      // Success leaves reason empty; a refusal must also carry a non-empty message.
      CheckManifestRules(manifest, rules);
    } catch (const EManifestRefused& refusal) {
      reason = refusal.Reason();
      EXPECT_FALSE(refusal.Message().empty()) << c.what;
    }
    EXPECT_EQ(reason, c.reason) << c.what;
  }
}

}  // namespace
}  // namespace orvex
