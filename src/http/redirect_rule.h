#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvex {

// The most redirects one request follows; one more fails it.
inline constexpr int kMaxRedirectHops = 5;

// Where a request stands when a redirect answers it.
struct RedirectFrom {
  // The absolute URL that was asked for (http:// or https://).
  std::string url;
  // Redirects already followed for this request.
  int hopsTaken = 0;
  // Whether the request still carries the URL's credentials and its host's cookies: true until
  // a hop leaves the first URL's origin.
  bool credentialsKept = true;
  int maxHops = kMaxRedirectHops;
};

// What the rule says of one redirect.
struct RedirectVerdict {
  bool follow = false;
  // Followed: the absolute URL of the next request, without user info or fragment.
  std::string url;
  // Followed: whether the next request may carry the credentials and cookies (only while every
  // hop so far stayed on one scheme, host and port).
  bool keepCredentials = false;
  // Refused: why, for the failure's text.
  std::string refusal;
};

// The statuses that send a request elsewhere: 301, 302, 303, 307, 308.
bool IsFollowedRedirect(std::int32_t status);

// Which hop is allowed and what it carries: a `Location` (absolute or relative to `from.url`)
// is followed when the status is one of the followed ones, the hop count stays within
// `from.maxHops`, the target is http or https, and it does not go from https to http. Pure: it
// looks at its arguments only.
RedirectVerdict DecideRedirect(const RedirectFrom& from, std::int32_t status,
                               std::string_view location);

// "scheme://host:port" in lower case with the port always written, or "" for a URL that is not
// absolute http or https with a usable port.
std::string UrlOrigin(std::string_view url);

}  // namespace orvex
