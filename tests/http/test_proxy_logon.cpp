// The platform's logon answer to a proxy: on Windows the first round of NTLM is an NTLM
// negotiate message made from the logged-on user, asked of nobody; elsewhere nothing is offered.
#include <gtest/gtest.h>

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
