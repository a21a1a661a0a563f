#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

// An HTTP proxy: where to connect, and the credentials its URL named (for Basic only).
struct ProxyServer {
  std::string host;  // an IPv6 literal without its brackets
  int port = 0;
  std::string username, password;
  bool operator==(const ProxyServer&) const = default;
};

// What `[UPDATE] proxy=` and the system's answer make of one request.
struct ProxyChoice {
  // Nothing: the request goes directly to the server.
  std::optional<ProxyServer> proxy;
  // Where the choice came from, for the log: "none", "setting", "system", "system-direct".
  std::string source;
  // Set when the setting or the system named a proxy that cannot be used: the request fails
  // with this text instead of going around the proxy.
  std::string error;
};

// "http://[user:password@]host[:port][/]"; a bare "host:port" is read as http. The port
// defaults to 1080. Any other scheme, an empty host or a bad port is refused: nothing, and
// `error` says why.
std::optional<ProxyServer> ParseProxyUrl(std::string_view text, std::string& error);

// The proxy for one request. `setting` is "system" (also when empty), "none" or a proxy URL;
// `askSystem` gives the proxy the system names for the request's URL ("" for a direct
// connection) and is called only when the setting is "system". Pure but for that call.
ProxyChoice ChooseProxy(std::string_view setting, const std::function<std::string()>& askSystem);

}  // namespace orvex
