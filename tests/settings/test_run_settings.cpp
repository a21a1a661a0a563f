/*
 * Runs the checks on the run settings that become file names and command-line words, CheckJarName
 * and CheckMemory, through one parameterized test fed by two case lists. Each case says whether
 * its value passes; a refused value must throw an Exception whose message contains the setting's
 * name.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/exception.h"
#include "settings/run_settings.h"

namespace orvex {
namespace {

// The settings that become file names and command-line words: each value either passes its
// check or is refused with a text naming the setting.
struct SettingCase {
  const char* setting;  // "jarName" or "memory"
  std::string value;
  bool accepted;
};

// gtest finds this overload and prints a failing case as its setting, quoted value and expected
// outcome.
void PrintTo(const SettingCase& c, std::ostream* out) {
  *out << c.setting << " " << ::testing::PrintToString(c.value)
       << (c.accepted ? " accepted" : " refused");
}

class RunSettingTest : public ::testing::TestWithParam<SettingCase> {};

TEST_P(RunSettingTest, OnlyAPlainValueIsTaken) {
  const SettingCase& c = GetParam();
  // Any setting other than "jarName" is tested with CheckMemory.
  const auto check = std::string(c.setting) == "jarName" ? CheckJarName : CheckMemory;
  if (c.accepted) {
    EXPECT_NO_THROW(check(c.value));
    return;
  }
  try {
    check(c.value);
    // Reached only when a value that should be refused passes the check.
    ADD_FAILURE() << "accepted";
  } catch (const Exception& failure) {
    EXPECT_NE(failure.Message().find(c.setting), std::string::npos) << failure.Message();
  }
}

// Blanks and non-ASCII letters pass. Refused names include an empty one, any "..", either slash, a
// drive colon, quotes, and control characters, including a NUL that is built with an explicit
// length of 3.
INSTANTIATE_TEST_SUITE_P(
    JarNames, RunSettingTest,
    ::testing::Values(
        SettingCase{"jarName", "AppRunner", true}, SettingCase{"jarName", "App Runner", true},
        SettingCase{"jarName", "app-runner_2.1", true}, SettingCase{"jarName", "Ärger", true},
        SettingCase{"jarName", "", false}, SettingCase{"jarName", "/../../X", false},
        SettingCase{"jarName", "../X", false}, SettingCase{"jarName", "..", false},
        SettingCase{"jarName", "a..b", false}, SettingCase{"jarName", "sub/App", false},
        SettingCase{"jarName", "sub\\App", false}, SettingCase{"jarName", "C:App", false},
        SettingCase{"jarName", "App\" -Dx=1 \"", false},
        SettingCase{"jarName", "App\nversion=9", false}, SettingCase{"jarName", "App\t", false},
        SettingCase{"jarName", std::string("A\0B", 3), false},
        SettingCase{"jarName", "App\x7f", false}));

// Memory is a plain decimal count from 1 to 9999999. Leading zeros pass unless the value is zero
// ("0128" passes, "000" fails), and signs, a '$' prefix, a decimal point, units and trailing words
// are refused.
INSTANTIATE_TEST_SUITE_P(
    Memory, RunSettingTest,
    ::testing::Values(SettingCase{"memory", "128", true}, SettingCase{"memory", "1", true},
                      SettingCase{"memory", "9999999", true}, SettingCase{"memory", "0128", true},
                      SettingCase{"memory", "", false}, SettingCase{"memory", "0", false},
                      SettingCase{"memory", "000", false}, SettingCase{"memory", "10000000", false},
                      SettingCase{"memory", "-1", false}, SettingCase{"memory", "+5", false},
                      SettingCase{"memory", "$80", false}, SettingCase{"memory", "1.5", false},
                      SettingCase{"memory", "128m", false},
                      SettingCase{"memory", "128 -Dfoo=bar", false},
                      SettingCase{"memory", "128\" -cp \"x", false}));

}  // namespace
}  // namespace orvex
