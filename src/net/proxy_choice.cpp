/*
 * Turns a proxy setting into a proxy to use. ChooseProxy picks between no proxy, the system's
 * answer and the setting's own URL, and passes any named URL to ParseProxyUrl. ParseProxyUrl
 * accepts only http and strips a path. It then splits off percent-decoded user info and reads a
 * host, bracketed IPv6 or plain, and a port defaulting to 1080. A failure comes back as an empty
 * optional with a message in the error string, which ChooseProxy keeps in its result.
 */
#include "net/proxy_choice.h"

#include <algorithm>
#include <cctype>

namespace orvex {

namespace {

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Percent-escapes in user info ("%40" for "@") are decoded; a broken one stays as written.
std::string Unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two hex digits after '%', so "%zz" or a "%4" at the end is copied as
    // written.
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::optional<ProxyServer> ParseProxyUrl(std::string_view text, std::string& error) {
  std::string url = Trimmed(text);
  if (const std::size_t scheme = url.find("://"); scheme != std::string::npos) {
    // Any scheme other than http, in any case, is refused; text without "://" is read as http.
    if (!SameWord(std::string_view(url).substr(0, scheme), "http")) {
      error = "Only http:// proxies are supported";
      return std::nullopt;
    }
    url.erase(0, scheme + 3);
  }
  // The proxy is named by its authority; a trailing "/" (or path) says nothing more.
  url = url.substr(0, url.find('/'));
  ProxyServer server;
  // The last '@' splits user info from the host, so an unescaped '@' earlier in the password stays
  // in the password.
  if (const std::size_t at = url.rfind('@'); at != std::string::npos) {
    const std::string userInfo = url.substr(0, at);
    url.erase(0, at + 1);
    // The first ':' splits name from password, so the password may itself contain ':'.
    const std::size_t colon = userInfo.find(':');
    server.username = Unescaped(userInfo.substr(0, colon));
    if (colon != std::string::npos) server.password = Unescaped(userInfo.substr(colon + 1));
  }
  std::string port;
  bool portWritten = false;
  // A bracketed IPv6 literal keeps its colons; only a ':' right after ']' starts the port.
  if (!url.empty() && url.front() == '[') {
    const std::size_t close = url.find(']');
    if (close == std::string::npos) {
      error = "The proxy's address is not a host name";
      return std::nullopt;
    }
    server.host = url.substr(1, close - 1);
    const std::string rest = url.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') {
      error = "The proxy's address is not a host name";
      return std::nullopt;
    }
    if (!rest.empty()) {
      port = rest.substr(1);
      portWritten = true;
    }
  } else {
    const std::size_t colon = url.find(':');
    server.host = url.substr(0, colon);
    if (colon != std::string::npos) {
      port = url.substr(colon + 1);
      portWritten = true;
    }
  }
  // Control characters, spaces, DEL, '?' and '#' cannot be part of a host.
  if (server.host.empty() ||
      std::any_of(server.host.begin(), server.host.end(),
                  [](unsigned char c) { return c <= ' ' || c == 0x7F || c == '?' || c == '#'; })) {
    error = "The proxy's address is not a host name";
    return std::nullopt;
  }
  if (!portWritten) {
    server.port = 1080;
  } else {
    // Allowing at most five digits keeps stoi in range. Anything else becomes 0 and fails the
    // range check, so "80a", "123456" and an empty port after "host:" are refused.
    const bool digits =
        !port.empty() && port.size() <= 5 &&
        std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); });
    server.port = digits ? std::stoi(port) : 0;
    if (server.port < 1 || server.port > 65535) {
      error = "Invalid proxy port: " + port;
      return std::nullopt;
    }
  }
  return server;
}

ProxyChoice ChooseProxy(std::string_view setting, const std::function<std::string()>& askSystem) {
  ProxyChoice choice;
  const std::string value = Trimmed(setting);
  if (SameWord(value, "none")) {
    choice.source = "none";
    return choice;
  }
  // An empty setting counts as "system", and askSystem is called only on this path.
  const bool system = value.empty() || SameWord(value, "system");
  const std::string named = system ? Trimmed(askSystem()) : value;
  // The system naming nothing means a direct connection, logged apart from an explicit "none".
  if (system && named.empty()) {
    choice.source = "system-direct";
    return choice;
  }
  choice.source = system ? "system" : "setting";
  choice.proxy = ParseProxyUrl(named, choice.error);
  return choice;
}

}  // namespace orvex
