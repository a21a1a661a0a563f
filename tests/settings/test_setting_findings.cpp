/*
 * Checks the findings that reading the setup file reports for settings that did not take effect:
 * unknown keys and sections with the nearest known name, keys before any section, malformed or
 * out-of-range numbers, repeats, a missing file, and a cap on how many findings are kept. Describe
 * flattens one read's findings into a single string, so each case compares against one expected
 * line. NearestName, the close-name lookup behind the suggestions, is tested on its own.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "settings/nearest_name.h"
#include "settings/setup_file.h"
#include "settings/setup_settings.h"
#include "support/temp_dir.h"

namespace orvex {
namespace {

// Every finding of one read, one "problem section key text used nearest" group per finding.
std::string Describe(const std::vector<SettingFinding>& findings) {
  std::string text;
  for (const SettingFinding& f : findings) {
    if (!text.empty()) text += " | ";
    // Each finding starts with its problem word and skips its empty parts, so a misspelt key gives
    // "unknown-key RUN memroy memory" with no stray blanks.
    text += std::string(SettingProblemWord(f.problem));
    for (const std::string* part : {&f.section, &f.key, &f.text, &f.used, &f.nearest}) {
      if (!part->empty()) text += " " + *part;
    }
  }
  return text;
}

TEST(SettingFindingsTest, EverySettingThatDidNotTakeIsFound) {
  struct Case {
    const char* what;
    std::string file;
    std::string expected;
  };
  // The expected words follow Describe's order. For a number problem the last word is the value
  // kept instead: "version=3.0" keeps 1, "maxSize=0" keeps 1024, and "waitMax=-5" keeps 0.
  const Case cases[] = {
      {"a file of known keys only",
       "[RUN]\nmemory=512\nkeepRunning=1\njarName=A\n[UPDATE]\nurl=http://h/\nversion=7\n"
       "appDataUpdate=0\nmaxSize=5\npublicKey=k.pem\ncaFile=c.pem\nproxy=none\nmaxVersion=9\n"
       "backupVersion=2\nfailedVersion=-1\nwatchedVersion=-1\nbadStarts=0\n",
       ""},
      {"names without case and with blanks", "[ run ]\n MEMORY = 64\n[update]\nURL=x\n", ""},
      {"a key in the wrong spelling turned signing off silently", "[UPDATE]\npublicKeyFile=k.pem\n",
       "unknown-key UPDATE publicKeyFile publicKey"},
      {"a misspelt key", "[RUN]\nmemroy=512\n", "unknown-key RUN memroy memory"},
      {"an unknown section is told once, not each of its keys",
       "[UPDATES]\nurl=http://h/\nversion=2\n", "unknown-section UPDATES UPDATE"},
      {"keys before the first section", "memory=512\n[RUN]\n", "outside-section memory"},
      {"a byte-order mark hides nothing", "\xEF\xBB\xBF[RUN]\nmemory=512\n", ""},
      {"a version with a decimal point", "[UPDATE]\nversion=3.0\n",
       "not-a-number UPDATE version 3.0 1"},
      {"a value runs to the line's end, comment and all",
       "[UPDATE]\nversion=3 ; shipped with the MSI\n",
       "not-a-number UPDATE version 3 ; shipped with the MSI 1"},
      {"a word for a flag", "[RUN]\nkeepRunning=true\n", "not-a-number RUN keepRunning true 0"},
      {"an empty number", "[UPDATE]\nappDataUpdate=\n", "not-a-number UPDATE appDataUpdate 1"},
      {"a cap of zero", "[UPDATE]\nmaxSize=0\n", "out-of-range UPDATE maxSize 0 1024"},
      {"a wait below zero", "[UPDATE]\nwaitMax=-5\n", "out-of-range UPDATE waitMax -5 0"},
      {"a wait in words", "[UPDATE]\nwaitMax=30s\n", "not-a-number UPDATE waitMax 30s 0"},
      {"a staged download's record", "[UPDATE]\nstagedVersion=3\nstagedSize=10\nstagedSha256=ab\n",
       ""},
      {"the second of a key and of a section",
       "[RUN]\nmemory=1\nmemory=2\n[UPDATE]\n[RUN]\njarName=B\n",
       "repeated RUN memory 2 | repeated RUN"},
      {"comments and lines without '=' are no settings", "; [OLD]\n[RUN]\njust words\n", ""},
  };
  for (const Case& c : cases) {
    test::TempDir dir("orvex-findings");
    test::WriteFile(dir.Path() / kSetupFileName, c.file);
    // The path is joined by plain concatenation, so dir.Dir() ends in a separator.
    EXPECT_EQ(Describe(ReadSetupFile(dir.Dir() + kSetupFileName).findings), c.expected) << c.what;
  }
}

TEST(SettingFindingsTest, AMissingFileIsFoundWithItsPath) {
  test::TempDir dir("orvex-findings");
  // The missing-file finding carries the path exactly as it was passed in.
  const std::string path = dir.Dir() + kSetupFileName;
  EXPECT_EQ(Describe(ReadSetupFile(path).findings), "missing-file " + path);
}

// A file of stray lines is told in a bounded number of findings, the rest counted.
TEST(SettingFindingsTest, FindingsStopAtTheirCapAndCountTheRest) {
  test::TempDir dir("orvex-findings");
  std::string file = "[RUN]\n";
  // These are 1000 distinct unknown keys, each of which would be its own finding without the cap.
  for (int i = 0; i < 1000; ++i) file += "stray" + std::to_string(i) + "=1\n";
  test::WriteFile(dir.Path() / kSetupFileName, file);
  const auto findings = ReadSetupFile(dir.Dir() + kSetupFileName).findings;
  // kMaxFindings findings are kept, plus one kTooMany finding whose text counts the dropped ones:
  // with a cap of N, that text is 1000 - N.
  ASSERT_EQ(findings.size(), TSettingFindings::kMaxFindings + 1);
  EXPECT_EQ(findings.back().problem, SettingProblem::kTooMany);
  EXPECT_EQ(findings.back().text, std::to_string(1000 - TSettingFindings::kMaxFindings));
}

TEST(NearestNameTest, TheClosestKnownNameWithoutCase) {
  constexpr std::array<std::string_view, 4> kKnown = {"url", "version", "publicKey", "caFile"};
  // Case is ignored, and a transposition or one changed letter still finds the intended name.
  EXPECT_EQ(NearestName("publickeyfile", kKnown), "publicKey");
  EXPECT_EQ(NearestName("CAFILE", kKnown), "caFile");
  EXPECT_EQ(NearestName("verison", kKnown), "version");
  EXPECT_EQ(NearestName("uri", kKnown), "url");
  // A long name is compared by its start and still gets an answer.
  EXPECT_FALSE(NearestName(std::string(5000, 'v'), kKnown).empty());
  // With no known names the answer is empty, not a failure.
  EXPECT_EQ(NearestName("x", {}), "");
}

}  // namespace
}  // namespace orvex
