#include "platform/system_proxy.h"

namespace orvex::platform {

// The environment names the proxy here (net/proxy_environment.h): no settings of the system's.
SystemProxyLookup LookUpSystemProxy(const std::string&, int) {
  return {};
}

}  // namespace orvex::platform
