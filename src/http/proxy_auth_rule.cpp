/*
 * Decides, from one 407's Proxy-Authenticate values and the request's TProxyAuthState, which
 * scheme to answer with next and, for a handshake under way, the proxy's decoded token.
 * ParseOffers turns every header value into scheme and token offers, Find looks one up, and
 * NextProxyAuthStep applies the round cap, the continuation rule and the fresh-scheme order to
 * them. ProxyAuthorizationValue wraps the handshake's outgoing token as a header value. Nothing is
 * kept between calls: the caller carries the state from one 407 to the next.
 */
#include "http/proxy_auth_rule.h"

#include <algorithm>

#include "core/pem.h"
#include "core/text.h"
#include "http/authentication.h"

namespace orvex {

namespace {

// The token is the text after the first space, and stays empty for a bare offer such as "NTLM".
struct Offer {
  TProxyAuthScheme scheme = TProxyAuthScheme::None;
  std::string token;
};

// Names are compared with SameText; any other name, an empty part included, gives None so the
// caller skips it.
TProxyAuthScheme SchemeNamed(std::string_view name) {
  if (SameText(name, "Negotiate")) return TProxyAuthScheme::Negotiate;
  if (SameText(name, "NTLM")) return TProxyAuthScheme::NTLM;
  if (SameText(name, "Basic")) return TProxyAuthScheme::Basic;
  return TProxyAuthScheme::None;
}

// Every offer of every header value. Negotiate and NTLM tokens hold no commas, so a comma
// always starts the next offer; Basic's parameters ("realm=...") after a comma are skipped as
// offers of no known scheme.
std::vector<Offer> ParseOffers(const std::vector<std::string>& offers) {
  std::vector<Offer> parsed;
  for (const std::string& line : offers) {
    std::size_t begin = 0;
    // The <= also visits the text after the last comma: "Negotiate, NTLM" gives the parts
    // "Negotiate" and "NTLM", and then begin passes the end.
    while (begin <= line.size()) {
      std::size_t comma = line.find(',', begin);
      if (comma == std::string::npos) comma = line.size();
      const std::string part = Trim(std::string_view(line).substr(begin, comma - begin));
      begin = comma + 1;
      const std::size_t space = part.find(' ');
      Offer offer;
      offer.scheme = SchemeNamed(std::string_view(part).substr(0, space));
      if (offer.scheme == TProxyAuthScheme::None) continue;
      if (space != std::string::npos) offer.token = Trim(std::string_view(part).substr(space + 1));
      parsed.push_back(std::move(offer));
    }
  }
  return parsed;
}

const Offer* Find(const std::vector<Offer>& offers, TProxyAuthScheme scheme) {
  for (const Offer& offer : offers) {
    if (offer.scheme == scheme) return &offer;
  }
  return nullptr;
}

}  // namespace

TProxyAuthStep NextProxyAuthStep(const std::vector<std::string>& offers,
                                 const TProxyAuthState& state) {
  TProxyAuthStep step;
  // rounds counts answers already sent, so with kMaxProxyAuthRounds at 4 the fifth 407 gets None
  // whatever is offered.
  if (state.rounds >= kMaxProxyAuthRounds) return step;
  const std::vector<Offer> parsed = ParseOffers(offers);
  switch (state.scheme) {
    case TProxyAuthScheme::Basic:
      // Basic turned down once is not sent again.
      return step;
    case TProxyAuthScheme::Negotiate:
    case TProxyAuthScheme::NTLM: {
      // The handshake goes on only with the proxy's token for it; a bare offer again means our
      // answer was refused.
      const Offer* offer = Find(parsed, state.scheme);
      if (!offer || offer->token.empty()) return step;
      // The base64 length for kMaxProxyAuthTokenBytes is (12288 + 2) / 3 * 4 = 16384 characters; a
      // longer text is refused before it is decoded.
      if (offer->token.size() > (kMaxProxyAuthTokenBytes + 2) / 3 * 4) return step;
      std::vector<std::uint8_t> token;
      if (!DecodeBase64(offer->token, token) || token.empty()) return step;
      step.scheme = state.scheme;
      step.challenge = std::move(token);
      return step;
    }
    case TProxyAuthScheme::None:
      break;
  }
  // For a fresh handshake only the scheme's presence counts and its token is not read; Negotiate
  // goes before NTLM whatever order the proxy lists them in.
  if (state.logonOffered) {
    for (TProxyAuthScheme scheme : {TProxyAuthScheme::Negotiate, TProxyAuthScheme::NTLM}) {
      const bool unavailable = std::find(state.unavailable.begin(), state.unavailable.end(),
                                         scheme) != state.unavailable.end();
      if (!unavailable && Find(parsed, scheme)) {
        step.scheme = scheme;
        return step;
      }
    }
  }
  if (state.basicCredentials && Find(parsed, TProxyAuthScheme::Basic)) {
    step.scheme = TProxyAuthScheme::Basic;
  }
  return step;
}

std::string ProxyAuthorizationValue(TProxyAuthScheme scheme, std::span<const std::uint8_t> token) {
  // Basic is refused here as well, so a Basic answer never comes out of this function.
  if (token.empty() || token.size() > kMaxProxyAuthTokenBytes) return {};
  if (scheme != TProxyAuthScheme::Negotiate && scheme != TProxyAuthScheme::NTLM) return {};
  return std::string(ProxyAuthSchemeName(scheme)) + " " +
         EncodeBase64(std::string_view(reinterpret_cast<const char*>(token.data()), token.size()));
}

const char* ProxyAuthSchemeName(TProxyAuthScheme scheme) {
  switch (scheme) {
    case TProxyAuthScheme::Negotiate:
      return "Negotiate";
    case TProxyAuthScheme::NTLM:
      return "NTLM";
    case TProxyAuthScheme::Basic:
      return "Basic";
    case TProxyAuthScheme::None:
      break;
  }
  return "";
}

}  // namespace orvex
