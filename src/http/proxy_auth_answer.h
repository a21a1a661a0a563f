// The answer to a proxy's 407 replies as the client gives it: the scheme rule picks, the
// logged-on user's handshake (Negotiate, then NTLM) makes the tokens, and Basic from the proxy
// URL goes only where offered.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "net/proxy_answer.h"
#include "platform/logon_auth.h"

namespace orvex {

// Starts a logon handshake for `package` ("Negotiate" or "NTLM") with the proxy `host`; null
// when it cannot (`error` says why). Tests put a scripted one in the platform's place.
using TLogonStart = std::function<std::unique_ptr<platform::LogonHandshake>(
    const std::string& package, const std::string& host, std::string& error)>;

// The platform's handshake; an empty function where the platform offers no logon.
TLogonStart PlatformLogonStart();

// The answer for one request through the proxy `proxyHost`: `basic` is "Basic ..." from the
// proxy URL's credentials (empty: none), `logon` the handshake (empty: not offered).
std::unique_ptr<TNetProxyAnswer> MakeProxyAuthAnswer(std::string basic, std::string proxyHost,
                                                     TLogonStart logon);

}  // namespace orvex
