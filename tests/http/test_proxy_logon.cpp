// The platform's logon answer to a proxy: on Windows the first round of NTLM is an NTLM
// negotiate message made from the logged-on user, asked of nobody; elsewhere nothing is offered.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/logon_auth.h"

namespace orvex::test {
namespace {

TEST(ProxyLogon, FirstRoundIsANegotiateMessageWhereOffered) {
  std::string error;
  auto handshake = platform::StartLogonHandshake("NTLM", "127.0.0.1", error);
  if (!platform::LogonAuthOffered()) {
    EXPECT_EQ(handshake, nullptr);
    EXPECT_FALSE(error.empty());
    return;
  }
  ASSERT_NE(handshake, nullptr) << error;
  const std::vector<std::uint8_t> token = handshake->Step({}, error);
  ASSERT_GE(token.size(), 12u) << error;
  EXPECT_EQ(std::string(token.begin(), token.begin() + 8), std::string("NTLMSSP\0", 8));
  EXPECT_EQ(token[8], 1);  // negotiate
  // A second round without the proxy's challenge cannot go on, and says so.
  EXPECT_TRUE(handshake->Step({}, error).empty());
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace orvex::test

namespace orvex::test {
namespace {

// A challenge message as a proxy sends it: no target name or info, NTLM with Unicode.
std::vector<std::uint8_t> Challenge() {
  std::vector<std::uint8_t> message(48, 0);
  const char magic[] = "NTLMSSP";
  std::copy(magic, magic + 8, message.begin());
  message[8] = 2;
  message[16] = 48;  // empty target name at the end
  const std::uint32_t flags = 0x00000001 | 0x00000200 | 0x00008000 | 0x00080000;
  for (int i = 0; i < 4; ++i) message[20 + i] = static_cast<std::uint8_t>(flags >> (8 * i));
  for (int i = 0; i < 8; ++i) message[24 + i] = static_cast<std::uint8_t>(0x11 * (i + 1));
  message[44] = 48;
  return message;
}

// The proxy's challenge gets an authenticate message when the user has a logon to answer with;
// without one (a machine that never logged on to a domain) the round fails with the platform's
// code, and nobody is asked for a password either way.
TEST(ProxyLogon, ChallengeGetsAnAuthenticateMessageOrAPlatformRefusal) {
  if (!platform::LogonAuthOffered()) GTEST_SKIP() << "no logon offered here";
  std::string error;
  auto handshake = platform::StartLogonHandshake("NTLM", "127.0.0.1", error);
  ASSERT_NE(handshake, nullptr) << error;
  ASSERT_FALSE(handshake->Step({}, error).empty()) << error;
  const std::vector<std::uint8_t> token = handshake->Step(Challenge(), error);
  if (token.empty()) {
    EXPECT_EQ(error.rfind("InitializeSecurityContext failed (0x", 0), 0u) << error;
    return;
  }
  ASSERT_GE(token.size(), 12u);
  EXPECT_EQ(std::string(token.begin(), token.begin() + 8), std::string("NTLMSSP\0", 8));
  EXPECT_EQ(token[8], 3);
}

}  // namespace
}  // namespace orvex::test
