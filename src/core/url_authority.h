#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace orvex {

// Where the authority ("user:password@host:port") of "scheme://authority/path" lies: from after
// "://" to the first "/" or "\" (the HTTP client reads a "\" as a "/"), or to the end. A "?" or
// "#" does not end it: the client sends everything before the first slash as the user part and
// host, so whatever reads a URL for the user part reads it here.
struct UrlAuthority {
  std::size_t begin = 0;  // the first character after "://"
  std::size_t end = 0;    // the first character after the authority
};

// Nothing when the text has no "://".
std::optional<UrlAuthority> FindUrlAuthority(std::string_view url);

}  // namespace orvex
