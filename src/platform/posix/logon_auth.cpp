#include "platform/logon_auth.h"

namespace orvex::platform {

// No logon to hand a proxy here: its 407 gets Basic from the proxy URL or fails.
bool LogonAuthOffered() {
  return false;
}

std::unique_ptr<LogonHandshake> StartLogonHandshake(const std::string&, const std::string&,
                                                    std::string& error) {
  error = "Negotiate and NTLM are not offered on this system";
  return nullptr;
}

}  // namespace orvex::platform
