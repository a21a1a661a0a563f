#include "net/proxy_system.h"

#include "net/proxy_environment.h"
#include "platform/environment.h"

namespace orvex {

std::string SystemProxyFor(std::string_view scheme, std::string_view host) {
  return ProxyFromEnvironment(platform::EnvironmentVariable, scheme, host);
}

}  // namespace orvex
