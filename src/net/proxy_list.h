#pragma once

#include <string>
#include <string_view>

namespace orvex {

// The proxy a Windows proxy list names for `scheme` ("http" or "https"), as an http proxy URL,
// "" for a direct connection. The list is what the user's settings, a PAC script's answer or
// the machine's WinHTTP proxy give: entries separated by ';' or blanks, each
// "[scheme=][http://]host[:port]". An entry for the request's scheme wins over one for every
// scheme; entries for other schemes (socks, ftp) and "DIRECT" are not ours. A missing port is
// 80, as Windows reads it.
std::string ProxyFromList(std::string_view list, std::string_view scheme);

// Whether `host` is reached directly by a Windows bypass list: entries separated by ';', ',' or
// blanks, each a host name or address with '*' wildcards (any port, any scheme), or "<local>"
// for every host name without a dot.
bool BypassesProxy(std::string_view bypass, std::string_view host);

}  // namespace orvex
