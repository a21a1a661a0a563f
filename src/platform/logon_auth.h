#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Answering an HTTP proxy's Negotiate or NTLM challenge with the logged-on user's own
// credentials (SSPI on Windows). Linux offers none: there a proxy gets Basic or nothing.
namespace orvex::platform {

// One handshake with one proxy, kept for the rounds of one connection.
class LogonHandshake {
 public:
  virtual ~LogonHandshake() = default;
  // The token to send for the proxy's `challenge` (empty for the first round). Empty when the
  // platform refuses to go on; `error` then says why, with the platform's code.
  virtual std::vector<std::uint8_t> Step(std::span<const std::uint8_t> challenge,
                                         std::string& error) = 0;
};

// Whether this platform answers with the logged-on user's credentials at all.
bool LogonAuthOffered();

// A handshake for `package` ("Negotiate" or "NTLM") with the proxy `host`; null where the
// logon is not offered or the platform has no credentials for the user (`error` says why).
std::unique_ptr<LogonHandshake> StartLogonHandshake(const std::string& package,
                                                    const std::string& host, std::string& error);

}  // namespace orvex::platform
