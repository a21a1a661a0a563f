#pragma once

#include <string>
#include <string_view>

namespace orvex {

// The proxy the system names for a request over `scheme` to `host` ("" for a direct
// connection): the environment as curl reads it (net/proxy_environment.h).
std::string SystemProxyFor(std::string_view scheme, std::string_view host);

}  // namespace orvex
