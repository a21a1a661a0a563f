// Following a redirect as the redirect rule allows, on the client's state.
#include "http/http_exception.h"
#include "http/net_http.h"
#include "http/redirect_rule.h"
#include "http/response_reader.h"

namespace orvex {

std::string TNetHTTP::CurrentUrl() const {
  return currentUri_.Protocol + "://" + request_.Host + request_.Target;
}

TNetHTTPNextStep TNetHTTP::FollowRedirect(TNetHTTPReader& reader,
                                          const std::vector<std::int16_t>& ignoredCodes) {
  const std::int32_t code = response_.StatusCode();
  RedirectFrom from;
  from.url = CurrentUrl();
  from.hopsTaken = redirectCount_ - 1;
  from.credentialsKept = credentialsKept_;
  from.maxHops = RedirectMaximum;
  const RedirectVerdict verdict = DecideRedirect(from, code, response_.Location);
  if (!verdict.follow) {
    // Any other status with a Location fails as the error status it is.
    if (!IsFollowedRedirect(code)) {
      FailWithBody(reader, ignoredCodes);
      return nsDone;
    }
    DiscardRedirectBody(reader);
    throw ENetHTTPRedirectRefused(code, verdict.refusal);
  }
  // The handler may decline the hop (or only watch it); where it goes is the rule's to say.
  std::string location = verdict.url;
  std::string method = request_.Method;
  if (!AskRedirect(location, method, redirectCount_)) {
    FailWithBody(reader, ignoredCodes);
    return nsDone;
  }
  if (code == 302 || code == 303) {
    request_.SourceStream = nullptr;
    request_.Method = "GET";
  }
  if (!verdict.keepCredentials) {
    // Another origin: neither the URL's user name and password nor an answer built from them.
    credentialsKept_ = false;
    request_.Username.clear();
    request_.Password.clear();
    request_.SetAuthentication(nullptr);
  }
  response_.Location = verdict.url;
  DiscardRedirectBody(reader);
  return nsFollowUrl;
}

}  // namespace orvex
