#include "http/proxy_auth_answer.h"

#include <utility>
#include <vector>

#include "http/proxy_auth_rule.h"

namespace orvex {

namespace {

class TProxyAuthAnswer final : public TNetProxyAnswer {
 public:
  TProxyAuthAnswer(std::string basic, std::string proxyHost, TLogonStart logon)
      : basic_(std::move(basic)), host_(std::move(proxyHost)), logon_(std::move(logon)) {
    state_.logonOffered = static_cast<bool>(logon_);
    state_.basicCredentials = !basic_.empty();
  }

  std::string Next(const std::vector<std::string>& offers) override {
    failure_.clear();
    sameConnection_ = false;
    // Why a scheme the proxy offered could not start, said when nothing else is left.
    std::string startFailure;
    for (;;) {
      TProxyAuthStep step = NextProxyAuthStep(offers, state_);
      switch (step.scheme) {
        case TProxyAuthScheme::None:
          failure_ = startFailure;
          return {};
        case TProxyAuthScheme::Basic:
          state_.scheme = step.scheme;
          ++state_.rounds;
          return basic_;
        case TProxyAuthScheme::Negotiate:
        case TProxyAuthScheme::NTLM:
          break;
      }
      const bool fresh = state_.scheme == TProxyAuthScheme::None;
      std::string error;
      if (fresh) handshake_ = logon_(ProxyAuthSchemeName(step.scheme), host_, error);
      std::vector<std::uint8_t> token;
      if (handshake_) token = handshake_->Step(step.challenge, error);
      const std::string value = ProxyAuthorizationValue(step.scheme, token);
      if (value.empty() && error.empty()) error = "its token is empty or too large";
      if (!value.empty()) {
        state_.scheme = step.scheme;
        ++state_.rounds;
        // The proxy's challenge belongs to the connection it came on; the first token does not.
        sameConnection_ = !fresh;
        return value;
      }
      const std::string failure = std::string("The proxy's ") + ProxyAuthSchemeName(step.scheme) +
                                  " logon failed: " + error;
      if (!fresh) {
        // Half a handshake is never followed by Basic: the request fails with the reason.
        failure_ = failure;
        return {};
      }
      // A scheme the platform cannot start here: the next one offered is taken.
      state_.unavailable.push_back(step.scheme);
      handshake_.reset();
      startFailure = failure;
    }
  }

  bool NeedsSameConnection() const override { return sameConnection_; }
  const std::string& Failure() const override { return failure_; }

 private:
  std::string basic_;
  std::string host_;
  TLogonStart logon_;
  TProxyAuthState state_;
  std::unique_ptr<platform::LogonHandshake> handshake_;
  bool sameConnection_ = false;
  std::string failure_;
};

}  // namespace

TLogonStart PlatformLogonStart() {
  if (!platform::LogonAuthOffered()) return {};
  return [](const std::string& package, const std::string& host, std::string& error) {
    return platform::StartLogonHandshake(package, host, error);
  };
}

std::unique_ptr<TNetProxyAnswer> MakeProxyAuthAnswer(std::string basic, std::string proxyHost,
                                                     TLogonStart logon) {
  return std::make_unique<TProxyAuthAnswer>(std::move(basic), std::move(proxyHost),
                                            std::move(logon));
}

}  // namespace orvex
