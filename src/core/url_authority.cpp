/*
 * Finds the authority span of a URL: it starts just after the first "://" and ends at the next
 * slash or backslash, or at the text's end.
 */
#include "core/url_authority.h"

namespace orvex {

std::optional<UrlAuthority> FindUrlAuthority(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::nullopt;
  UrlAuthority authority;
  authority.begin = scheme + 3;
  const std::size_t slash = url.find_first_of("/\\", authority.begin);
  authority.end = slash == std::string_view::npos ? url.size() : slash;
  return authority;
}

}  // namespace orvex
