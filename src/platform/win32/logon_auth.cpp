// Negotiate and NTLM answers through SSPI with the credentials of the logged-on user: no
// identity is passed, so the user is never asked and no password passes through this process.
#define SECURITY_WIN32
#include <windows.h>
// windows.h first
#include <security.h>

#include <cstdio>

#include "platform/logon_auth.h"

namespace orvex::platform {

namespace {

// A token from SSPI larger than this is not sent.
constexpr unsigned long kMaxTokenBytes = 12288;
// Rounds asked of SSPI before the handshake is given up; NTLM takes two, Kerberos one or two.
constexpr int kMaxSteps = 4;

// Each byte becomes the wide character with the same number, so "NTLM" becomes L"NTLM" with no
// code page conversion.
std::wstring Widen(const std::string& text) {
  std::wstring wide;
  for (unsigned char c : text) wide += static_cast<wchar_t>(c);
  return wide;
}

// The status is printed as eight zero-padded uppercase hex digits after the call's name.
std::string CodeText(const char* call, SECURITY_STATUS status) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed (0x%08lX)", call, static_cast<unsigned long>(status));
  return text;
}

// One handshake: it owns the credentials handle it is given and, once InitializeSecurityContextW
// has succeeded, a security context. Both are freed in the destructor. Each Step takes the proxy's
// latest token and returns the next token to send.
class SspiHandshake final : public LogonHandshake {
 public:
  SspiHandshake(CredHandle credentials, std::wstring package, std::wstring target)
      : credentials_(credentials), package_(std::move(package)), target_(std::move(target)) {}

  ~SspiHandshake() override {
    if (haveContext_) DeleteSecurityContext(&context_);
    FreeCredentialsHandle(&credentials_);
  }

  // Returns an empty vector with error set on every failure. The first call needs an empty
  // challenge, and each later call needs the proxy's token.
  std::vector<std::uint8_t> Step(std::span<const std::uint8_t> challenge,
                                 std::string& error) override {
    // steps_ is counted before the check, so the fifth call fails. Once SSPI has reported
    // completion, any further call fails here too.
    if (done_ || ++steps_ > kMaxSteps) {
      error = "The proxy's logon handshake went on too long";
      return {};
    }
    // Before the first step the challenge must be empty (false == true, go on); after it, it must
    // not be (true == true, error).
    if (haveContext_ == challenge.empty()) {
      error = haveContext_ ? "The proxy sent no token to go on with"
                           : "The proxy sent a token before the handshake began";
      return {};
    }
    SecBuffer in{};
    in.BufferType = SECBUFFER_TOKEN;
    in.cbBuffer = static_cast<unsigned long>(challenge.size());
    in.pvBuffer = const_cast<std::uint8_t*>(challenge.data());
    SecBufferDesc inDesc{SECBUFFER_VERSION, 1, &in};
    // The buffer is sized to the limit, and SSPI writes the real token length back into
    // out.cbBuffer.
    std::vector<std::uint8_t> token(kMaxTokenBytes);
    SecBuffer out{};
    out.BufferType = SECBUFFER_TOKEN;
    out.cbBuffer = kMaxTokenBytes;
    out.pvBuffer = token.data();
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
    unsigned long attributes = 0;
    TimeStamp expiry{};
    // On the first call both the old context and the input are nullptr, and SSPI creates a new
    // context in context_. Later calls update that same handle.
    const SECURITY_STATUS status = InitializeSecurityContextW(
        &credentials_, haveContext_ ? &context_ : nullptr, const_cast<wchar_t*>(target_.c_str()),
        ISC_REQ_CONNECTION, 0, SECURITY_NATIVE_DREP, haveContext_ ? &inDesc : nullptr, 0, &context_,
        &outDesc, &attributes, &expiry);
    if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) {
      error = CodeText("InitializeSecurityContext", status);
      return {};
    }
    haveContext_ = true;
    done_ = status == SEC_E_OK;
    // done_ is already recorded, so after this error the next Step fails at the first check.
    if (out.cbBuffer == 0 || out.cbBuffer > kMaxTokenBytes) {
      error = "SSPI gave no token to send";
      return {};
    }
    token.resize(out.cbBuffer);
    return token;
  }

 private:
  CredHandle credentials_;
  CtxtHandle context_{};
  bool haveContext_ = false;
  bool done_ = false;
  int steps_ = 0;
  std::wstring package_;
  std::wstring target_;
};

}  // namespace

bool LogonAuthOffered() {
  return true;
}

// Takes outbound credentials for the named package. The target name is "HTTP/" plus the host, so
// host "proxy.example" gives L"HTTP/proxy.example". On failure it returns nullptr with error set;
// on success the handshake owns the credentials.
std::unique_ptr<LogonHandshake> StartLogonHandshake(const std::string& package,
                                                    const std::string& host, std::string& error) {
  std::wstring name = Widen(package);
  CredHandle credentials{};
  TimeStamp expiry{};
  // No identity: the logged-on user's own.
  const SECURITY_STATUS status =
      AcquireCredentialsHandleW(nullptr, name.data(), SECPKG_CRED_OUTBOUND, nullptr, nullptr,
                                nullptr, nullptr, &credentials, &expiry);
  if (status != SEC_E_OK) {
    error = CodeText("AcquireCredentialsHandle", status);
    return nullptr;
  }
  // name is moved only after AcquireCredentialsHandleW has read it.
  return std::make_unique<SspiHandshake>(credentials, std::move(name), Widen("HTTP/" + host));
}

}  // namespace orvex::platform
