/*
 * Asks the platform for a proxy and falls back to the environment when the platform lookup was not
 * consulted. Otherwise the bypass list that was found decides whether the proxy list that was
 * found applies to this host.
 */
#include "net/proxy_system.h"

#include "net/proxy_environment.h"
#include "net/proxy_list.h"
#include "platform/environment.h"
#include "platform/system_proxy.h"

namespace orvex {

SystemProxyAnswer AskSystemProxy(const std::string& url, std::string_view scheme,
                                 std::string_view host, int timeoutMs) {
  SystemProxyAnswer answer;
  const platform::SystemProxyLookup found = platform::LookUpSystemProxy(url, timeoutMs);
  if (!found.consulted) {
    answer.proxy = ProxyFromEnvironment(platform::EnvironmentVariable, scheme, host);
    return answer;
  }
  // Settings that name nothing, read without a failure, leave nothing to say in the log.
  if (found.source != "none" || !found.failure.empty()) {
    answer.lookup = found.source;
    answer.lookupError = found.failure;
  }
  if (!BypassesProxy(found.bypass, host)) answer.proxy = ProxyFromList(found.proxies, scheme);
  return answer;
}

std::string SystemProxyFor(std::string_view scheme, std::string_view host) {
  // A bare URL is built from scheme and host, and a timeout of 0 is passed to the lookup.
  const std::string url = std::string(scheme) + "://" + std::string(host) + "/";
  return AskSystemProxy(url, scheme, host, 0).proxy;
}

}  // namespace orvex
