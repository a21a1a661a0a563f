/*
 * Judges one redirect. DecideRedirect trims and screens the Location, splits the current URL with
 * SplitUrl, resolves the Location against it with Resolve, and splits the result again before
 * applying the scheme and hop rules. A followed hop gets its URL rebuilt from the split parts,
 * with dot segments removed by RemoveDotSegments. Credentials are kept only while the scheme, the
 * lower-cased host and the normalized port all match. UrlOrigin uses the same split to give an
 * origin text that can be compared.
 */
#include "http/redirect_rule.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/text.h"

namespace orvex {

namespace {

// An absolute URL in its parts; `valid` is false for anything but http or https with a host.
struct UrlParts {
  bool valid = false;
  std::string scheme;     // lower case
  std::string authority;  // host[:port], user info removed
  std::string host;       // lower case, brackets kept for an IPv6 literal
  std::string port;       // always written
  std::string path;       // "/" at least
  std::string query;      // with its "?", or empty
};

// At most five digits, so stoi cannot overflow; "0" and "70000" fail the range check.
bool ValidPort(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  if (!std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return false;
  }
  const int value = std::stoi(std::string(text));
  return value >= 1 && value <= 65535;
}

UrlParts SplitUrl(std::string_view url) {
  UrlParts parts;
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos) return parts;
  parts.scheme = LowerCase(url.substr(0, colon));
  if (parts.scheme != "http" && parts.scheme != "https") return parts;
  std::string_view rest = url.substr(colon + 3);
  rest = rest.substr(0, rest.find('#'));
  const std::size_t end = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  // rfind takes the last '@', so of "u@x@host" only "host" stays as the authority.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority = authority.substr(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return parts;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return parts;
      port = after.substr(1);
    }
  } else if (const std::size_t c = authority.find(':'); c != std::string_view::npos) {
    host = authority.substr(0, c);
    port = authority.substr(c + 1);
  }
  if (host.empty()) return parts;
  parts.host = LowerCase(host);
  if (port.empty()) port = parts.scheme == "https" ? "443" : "80";
  if (!ValidPort(port)) return parts;
  parts.port = std::string(port.substr(port.find_first_not_of('0')));
  // The authority keeps its case and its port as written, for instance "Ex.com:0443"; only host
  // and port are normalized, for comparison.
  parts.authority = std::string(authority);
  const std::size_t query = rest.find('?');
  parts.path = std::string(rest.substr(0, query));
  if (query != std::string_view::npos) parts.query = std::string(rest.substr(query));
  if (parts.path.empty()) parts.path = "/";
  parts.valid = true;
  return parts;
}

// Removes "." and ".." segments, so a relative Location cannot climb above the root.
std::string RemoveDotSegments(std::string_view path) {
  std::vector<std::string_view> segments;
  // Every segment between slashes is read, an empty one included: "/a/b/../c" gives "/a/c",
  // "/../x" gives "/x", and "/a/.." gives "/".
  std::size_t begin = 1;  // paths here always start with "/"
  bool trailingSlash = false;
  while (begin <= path.size()) {
    std::size_t end = path.find('/', begin);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(begin, end - begin);
    const bool last = end == path.size();
    if (segment == ".") {
      trailingSlash = last;
    } else if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      trailingSlash = last;
    } else {
      segments.push_back(segment);
      trailingSlash = false;
    }
    begin = end + 1;
  }
  std::string out;
  for (const std::string_view segment : segments) {
    out += '/';
    out += segment;
  }
  if (out.empty() || trailingSlash) out += '/';
  return out;
}

bool HasScheme(std::string_view reference) {
  const std::size_t colon = reference.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  // A '/', '?' or '#' before the colon makes the text a path or query, so "a/b:c" is relative
  // while "mailto:x" has a scheme.
  if (reference.find_first_of("/?#") < colon) return false;
  if (!std::isalpha(static_cast<unsigned char>(reference.front()))) return false;
  return std::all_of(
      reference.begin(), reference.begin() + static_cast<std::ptrdiff_t>(colon),
      [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

// The reference resolved against `base` as an absolute URL text (not yet checked).
std::string Resolve(const UrlParts& base, std::string_view reference) {
  reference = reference.substr(0, reference.find('#'));
  if (HasScheme(reference)) return std::string(reference);
  const std::string origin = base.scheme + "://" + base.authority;
  if (reference.substr(0, 2) == "//") return base.scheme + ":" + std::string(reference);
  if (reference.empty()) return origin + base.path + base.query;
  if (reference.front() == '?') return origin + base.path + std::string(reference);
  if (reference.front() == '/') return origin + std::string(reference);
  // Everything after the base's last slash is replaced: "c" against "/a/b" gives "/a/c"; dot
  // segments are removed later, in DecideRedirect.
  const std::string directory = base.path.substr(0, base.path.rfind('/') + 1);
  return origin + directory + std::string(reference);
}

RedirectVerdict Refused(std::string reason) {
  RedirectVerdict verdict;
  verdict.refusal = std::move(reason);
  return verdict;
}

}  // namespace

bool IsFollowedRedirect(std::int32_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string UrlOrigin(std::string_view url) {
  const UrlParts parts = SplitUrl(url);
  if (!parts.valid) return {};
  return parts.scheme + "://" + parts.host + ":" + parts.port;
}

RedirectVerdict DecideRedirect(const RedirectFrom& from, std::int32_t status,
                               std::string_view location) {
  if (!IsFollowedRedirect(status)) {
    return Refused("Status " + std::to_string(status) + " is not a redirect that is followed");
  }
  // hopsTaken counts redirects already followed, so with maxHops at 5 the hops at counts 0 to 4
  // are followed and the sixth redirect is refused.
  if (from.hopsTaken >= from.maxHops) {
    return Refused("More than " + std::to_string(from.maxHops) + " redirects");
  }
  // Blanks around the value are the header's; any other blank or control character inside it
  // makes no URL we would ask for.
  const std::size_t first = location.find_first_not_of(" \t");
  const std::size_t last = location.find_last_not_of(" \t");
  location = first == std::string_view::npos ? std::string_view()
                                             : location.substr(first, last - first + 1);
  if (location.empty()) return Refused("Redirect without a location");
  // This check runs after the trim, so a tab around the value is accepted but one inside it is
  // refused; DEL counts as a control character.
  if (std::any_of(location.begin(), location.end(),
                  [](unsigned char c) { return c <= ' ' || c == 0x7F; })) {
    return Refused("Redirect to a location with blanks or control characters");
  }
  const UrlParts base = SplitUrl(from.url);
  if (!base.valid) return Refused("Redirect from a URL that is not http or https");
  const UrlParts next = SplitUrl(Resolve(base, location));
  if (!next.valid) return Refused("Redirect to a location that is not an http or https URL");
  // Only https to http is refused; http to https is followed, but the hop drops credentials
  // because the schemes differ.
  if (base.scheme == "https" && next.scheme == "http") {
    return Refused("Redirect from https to http refused");
  }
  RedirectVerdict verdict;
  verdict.follow = true;
  verdict.url = next.scheme + "://" + next.authority + RemoveDotSegments(next.path) + next.query;
  verdict.keepCredentials = from.credentialsKept && base.scheme == next.scheme &&
                            base.host == next.host && base.port == next.port;
  return verdict;
}

}  // namespace orvex
