#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

// Reads one environment variable: nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The proxy the environment names for a request to `host` over `scheme` ("http" or "https"),
// read the way curl reads it: "" when none applies. `<scheme>_proxy`, then `all_proxy`, each in
// lower case first and then in upper case, except that `HTTP_PROXY` is never read (a web
// server's CGI sets it from a request header). `no_proxy` (or `NO_PROXY`) lists the hosts that
// go directly.
std::string ProxyFromEnvironment(const EnvironmentLookup& environment, std::string_view scheme,
                                 std::string_view host);

// Whether `host` is one of `noProxy`'s entries, separated by commas or blanks: "*" matches every
// host; a name matches itself and every name under it ("example.com" and ".example.com" both
// match "a.example.com" and "example.com"); an IP address matches itself. Case does not matter,
// and a port written on an entry is ignored, so it matches whatever port the URL names.
bool NoProxyMatches(std::string_view noProxy, std::string_view host);

}  // namespace orvex
