#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvex {

// Answers the 407 replies of one proxy for one request. The connection code asks it once per
// 407 with that reply's Proxy-Authenticate values; a handshake under way finds the proxy's
// token among them. Which scheme, and whether a password may go in clear, is its decision.
class TNetProxyAnswer {
 public:
  virtual ~TNetProxyAnswer() = default;
  // The Proxy-Authorization value to send next, or empty: the request fails. Failure() then
  // says why when there is more to say than the proxy's refusal.
  virtual std::string Next(const std::vector<std::string>& offers) = 0;
  // The answer last given goes on with a handshake the proxy began on this connection: on a
  // new connection the proxy would not know it, so a proxy that closes fails the request.
  virtual bool NeedsSameConnection() const = 0;
  virtual const std::string& Failure() const = 0;
};

// Makes the answer for one request; an empty function leaves every 407 unanswered.
using TNetProxyAnswers = std::function<std::unique_ptr<TNetProxyAnswer>()>;

// The text of the failure when a proxy closes the connection in the middle of a handshake.
inline constexpr char kTextProxyHandshakeBroken[] =
    "The proxy closed the connection in the middle of the logon handshake";

}  // namespace orvex
