// The answer to a proxy's 407, decided from the offered schemes alone: which scheme, which
// token goes on, and when the handshake stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/proxy_auth_rule.h"

namespace orvex::test {
namespace {

using S = TProxyAuthScheme;

struct Case {
  const char* name;
  std::vector<std::string> offers;
  TProxyAuthState state;
  S expected;
  std::string challenge;  // the decoded token expected with a handshake that goes on
};

TEST(ProxyAuthRule, PicksTheSchemeAndTheTokenForEachRound) {
  const bool logon = true, basic = true;
  const std::vector<Case> cases = {
      {"logon prefers Negotiate",
       {"Basic realm=\"p\"", "NTLM", "Negotiate"},
       {logon, basic},
       S::Negotiate,
       ""},
      {"logon takes NTLM without Negotiate",
       {"Basic realm=\"p\", NTLM"},
       {logon, basic},
       S::NTLM,
       ""},
      {"scheme names ignore case", {"ntlm"}, {logon, false}, S::NTLM, ""},
      {"no logon: never Negotiate or NTLM", {"Negotiate", "NTLM"}, {false, basic}, S::None, ""},
      {"no logon: Basic when offered", {"NTLM", "Basic realm=\"p\""}, {false, basic}, S::Basic, ""},
      {"Basic needs credentials", {"Basic realm=\"p\""}, {logon, false}, S::None, ""},
      {"nothing known offered", {"Digest realm=\"p\"", "Bearer"}, {logon, basic}, S::None, ""},
      {"no header at all", {}, {logon, basic}, S::None, ""},
      {"a scheme's name as a prefix is no offer",
       {"NTLMv2", "Basically"},
       {logon, basic},
       S::None,
       ""},
      {"the challenge goes on", {"NTLM VGlNTQ=="}, {logon, basic, S::NTLM, 1}, S::NTLM, "TiMM"},
      {"the challenge among other offers",
       {"Basic realm=\"p\", Negotiate QUJD"},
       {logon, basic, S::Negotiate, 1},
       S::Negotiate,
       "ABC"},
      {"a bare offer again: our answer was refused",
       {"NTLM", "Basic realm=\"p\""},
       {logon, basic, S::NTLM, 1},
       S::None,
       ""},
      {"no switch to another scheme midway",
       {"Negotiate QUJD"},
       {logon, basic, S::NTLM, 1},
       S::None,
       ""},
      {"a token that is not base64", {"NTLM @@@@"}, {logon, basic, S::NTLM, 1}, S::None, ""},
      {"a token with bits left over", {"NTLM QUJDR"}, {logon, basic, S::NTLM, 1}, S::None, ""},
      {"a token over the cap",
       {"NTLM " + std::string((kMaxProxyAuthTokenBytes / 3 + 8) * 4, 'Q')},
       {logon, basic, S::NTLM, 1},
       S::None,
       ""},
      {"Basic is answered once", {"Basic realm=\"p\""}, {logon, basic, S::Basic, 1}, S::None, ""},
      {"the round cap",
       {"NTLM VGlNTQ=="},
       {logon, basic, S::NTLM, kMaxProxyAuthRounds},
       S::None,
       ""},
      {"Negotiate that cannot start here gives way to NTLM",
       {"Negotiate", "NTLM"},
       {logon, basic, S::None, 0, {S::Negotiate}},
       S::NTLM,
       ""},
      {"neither logon can start: Basic where offered",
       {"Negotiate, NTLM, Basic realm=\"p\""},
       {logon, basic, S::None, 0, {S::Negotiate, S::NTLM}},
       S::Basic,
       ""},
      {"neither logon can start, no Basic offered",
       {"Negotiate", "NTLM"},
       {logon, basic, S::None, 0, {S::Negotiate, S::NTLM}},
       S::None,
       ""},
      {"the round cap on a fresh start",
       {"Basic"},
       {logon, basic, S::None, kMaxProxyAuthRounds},
       S::None,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TProxyAuthStep step = NextProxyAuthStep(c.offers, c.state);
    EXPECT_EQ(step.scheme, c.expected);
    EXPECT_EQ(std::string(step.challenge.begin(), step.challenge.end()), c.challenge);
  }
}

TEST(ProxyAuthRule, AnswerValueCarriesTheTokenInBase64WithinTheCap) {
  const std::vector<std::uint8_t> token = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0, 1};
  EXPECT_EQ(ProxyAuthorizationValue(S::NTLM, token), "NTLM TlRMTVNTUAAB");
  EXPECT_EQ(ProxyAuthorizationValue(S::Negotiate, token), "Negotiate TlRMTVNTUAAB");
  EXPECT_EQ(ProxyAuthorizationValue(S::NTLM, {}), "");
  EXPECT_EQ(ProxyAuthorizationValue(S::Basic, token), "");
  const std::vector<std::uint8_t> large(kMaxProxyAuthTokenBytes + 1, 'x');
  EXPECT_EQ(ProxyAuthorizationValue(S::NTLM, large), "");
}

}  // namespace
}  // namespace orvex::test
