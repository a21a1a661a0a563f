#pragma once

#include <string>

namespace orvex::platform {

// What the system's own proxy settings say for one URL.
struct SystemProxyLookup {
  // False where the system keeps no proxy settings of its own (POSIX: the environment says).
  bool consulted = false;
  // A Windows proxy list and bypass list (net/proxy_list.h); an empty list goes directly.
  std::string proxies, bypass;
  // For the log: where the answer came from ("auto-detect", "pac", "user", "machine", "none"),
  // and why a step that was tried gave nothing ("" when none failed).
  std::string source, failure;
};

// The proxy the current user's settings and then the machine's settings name for `url`, a PAC
// script or automatic detection evaluated by the system's own resolver. The lookup gives up
// after `timeoutMs` per step (0: the system's own limits).
SystemProxyLookup LookUpSystemProxy(const std::string& url, int timeoutMs);

}  // namespace orvex::platform
