// A logon handshake that speaks fixed NTLM messages, for a proxy's 407 where no domain logon
// exists to answer with: it checks that the proxy's challenge reaches it unchanged.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "http/authentication.h"
#include "http/proxy_auth_answer.h"

namespace orvex::test {

// "NTLMSSP\0", the message type, and a few bytes that make each message its own.
inline std::string NtlmMessage(std::uint8_t type) {
  std::string message("NTLMSSP\0", 8);
  message += static_cast<char>(type);
  message += std::string("\0\0\0", 3);
  message += std::string(8, static_cast<char>(0x40 + type));
  return message;
}

inline std::string NtlmBase64(std::uint8_t type) {
  return EncodeBase64(NtlmMessage(type));
}

struct ScriptedLogon {
  // Packages that cannot start (as the platform refuses one it does not have).
  std::vector<std::string> refused;
  // The error the round after the challenge ends with ("": it answers with the third message).
  std::string failsOnChallenge;
  // The packages started, in order.
  std::vector<std::string> started;

  class Handshake final : public platform::LogonHandshake {
   public:
    explicit Handshake(const ScriptedLogon& script) : script_(script) {}
    std::vector<std::uint8_t> Step(std::span<const std::uint8_t> challenge,
                                   std::string& error) override {
      std::string reply;
      if (challenge.empty() && rounds_++ == 0) {
        reply = NtlmMessage(1);
      } else if (std::string(challenge.begin(), challenge.end()) != NtlmMessage(2)) {
        error = "not the scripted challenge";
      } else if (!script_.failsOnChallenge.empty()) {
        error = script_.failsOnChallenge;
      } else {
        reply = NtlmMessage(3);
      }
      return std::vector<std::uint8_t>(reply.begin(), reply.end());
    }

   private:
    const ScriptedLogon& script_;
    int rounds_ = 0;
  };

  // The start function a client or an answer takes; this script outlives what it makes.
  TLogonStart Start() {
    return [this](const std::string& package, const std::string&,
                  std::string& error) -> std::unique_ptr<platform::LogonHandshake> {
      started.push_back(package);
      for (const std::string& name : refused) {
        if (name == package) {
          error = "AcquireCredentialsHandle failed (0x8009030E)";
          return nullptr;
        }
      }
      return std::make_unique<Handshake>(*this);
    };
  }
};

}  // namespace orvex::test
