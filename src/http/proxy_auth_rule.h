// What to answer a proxy's 407 with: the scheme picked from the offered list and the token
// carried in each round, decided from the reply's headers alone so both targets share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvex {

enum class TProxyAuthScheme { None, Negotiate, NTLM, Basic };

// What the client has to answer with, and how far the handshake got.
struct TProxyAuthState {
  // The platform answers Negotiate and NTLM with the logged-on user's own credentials.
  bool logonOffered = false;
  // The proxy URL carried a user name, so Basic has something to send.
  bool basicCredentials = false;
  // The scheme of the handshake under way (None before the first 407 was answered).
  TProxyAuthScheme scheme = TProxyAuthScheme::None;
  // 407 replies answered so far on this request.
  int rounds = 0;
  // Schemes the platform could not start for this proxy: a fresh handshake takes the next one.
  std::vector<TProxyAuthScheme> unavailable = {};
};

// The step the rule chose for one 407.
struct TProxyAuthStep {
  // None: answer nothing, the request fails with the proxy's refusal.
  TProxyAuthScheme scheme = TProxyAuthScheme::None;
  // The proxy's token for a handshake that goes on (decoded), empty for its first round.
  std::vector<std::uint8_t> challenge;
};

// 407 replies answered before the request fails: a logon handshake takes two.
inline constexpr int kMaxProxyAuthRounds = 4;
// A token larger than this, either way, ends the handshake.
inline constexpr std::size_t kMaxProxyAuthTokenBytes = 12288;

// Picks the answer to a 407 whose Proxy-Authenticate values are `offers`: a handshake under way
// goes on only when the proxy sent its token for it; a fresh one takes Negotiate, then NTLM
// when the platform offers the logon (skipping the unavailable ones), and Basic only when
// offered and credentials exist.
TProxyAuthStep NextProxyAuthStep(const std::vector<std::string>& offers,
                                 const TProxyAuthState& state);

// "Negotiate <base64>" / "NTLM <base64>", or empty when the token is empty or too large.
std::string ProxyAuthorizationValue(TProxyAuthScheme scheme, std::span<const std::uint8_t> token);

// The scheme's name as it goes on the wire.
const char* ProxyAuthSchemeName(TProxyAuthScheme scheme);

}  // namespace orvex
