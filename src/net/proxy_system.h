#pragma once

#include <string>
#include <string_view>

namespace orvex {

// The system's answer for one request, and for the log how it was found.
struct SystemProxyAnswer {
  std::string proxy;  // an http proxy URL; "" for a direct connection
  // Where the system's settings gave it, and why a step of the lookup gave nothing; both ""
  // where the environment names the proxy or the settings name none.
  std::string lookup, lookupError;
};

// The proxy the system names for a request to `url` (over `scheme` to `host`): on Windows the
// user's Internet settings (automatic detection, a PAC script, the manual proxy and its bypass
// list) and then the machine's WinHTTP proxy, each step bounded by `timeoutMs`; elsewhere the
// environment as curl reads it (net/proxy_environment.h).
SystemProxyAnswer AskSystemProxy(const std::string& url, std::string_view scheme,
                                 std::string_view host, int timeoutMs);

// The same for a request over `scheme` to `host`, without a bound of the caller's.
std::string SystemProxyFor(std::string_view scheme, std::string_view host);

}  // namespace orvex
