#include "net/proxy_environment.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/text.h"

namespace orvex {

namespace {

// A host as written in a URL or an entry: lower case, without IPv6 brackets, a port or a
// trailing dot.
std::string BareHost(std::string_view text) {
  std::string host = LowerCase(text);
  if (!host.empty() && host.front() == '[') {
    host = host.substr(1, host.find(']') - 1);
  } else if (std::count(host.begin(), host.end(), ':') == 1) {
    host.erase(host.find(':'));
  }
  if (!host.empty() && host.back() == '.') host.pop_back();
  return host;
}

// An address, not a name: it matches an entry only as a whole.
bool IsAddress(const std::string& host) {
  if (host.find(':') != std::string::npos) return true;
  return !host.empty() && std::all_of(host.begin(), host.end(),
                                      [](unsigned char c) { return std::isdigit(c) || c == '.'; });
}

// The first of the variables that is set and not empty.
std::optional<std::string> FirstSet(const EnvironmentLookup& environment,
                                    const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    std::optional<std::string> value = environment(name);
    if (value && !value->empty()) return value;
  }
  return std::nullopt;
}

}  // namespace

bool NoProxyMatches(std::string_view noProxy, std::string_view host) {
  const std::string target = BareHost(host);
  if (target.empty()) return false;
  std::size_t begin = 0;
  while (begin < noProxy.size()) {
    std::size_t end = noProxy.find_first_of(", \t", begin);
    if (end == std::string_view::npos) end = noProxy.size();
    std::string_view entry = noProxy.substr(begin, end - begin);
    begin = end + 1;
    if (entry.empty()) continue;
    if (entry == "*") return true;
    while (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    const std::string name = BareHost(entry);
    if (name.empty()) continue;
    if (target == name) return true;
    if (IsAddress(target)) continue;
    if (target.size() > name.size() && target.ends_with(name) &&
        target[target.size() - name.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

std::string ProxyFromEnvironment(const EnvironmentLookup& environment, std::string_view scheme,
                                 std::string_view host) {
  if (const auto noProxy = FirstSet(environment, {"no_proxy", "NO_PROXY"})) {
    if (NoProxyMatches(*noProxy, host)) return {};
  }
  const std::string lower = LowerCase(scheme) + "_proxy";
  std::vector<std::string> names = {lower};
  // HTTP_PROXY can be set by a request header where a CGI program runs: never read.
  if (lower != "http_proxy") names.push_back(UpperCase(lower));
  names.push_back("all_proxy");
  names.push_back("ALL_PROXY");
  return FirstSet(environment, names).value_or("");
}

}  // namespace orvex
