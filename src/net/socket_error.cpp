/*
 * Builds the text of socket errors and raises them as exceptions. The lookup table is expanded
 * from the ORVEX_SOCKET_ERRORS list, keeping only each entry's code and text.
 */
#include "net/exceptions.h"
#include "net/stack.h"
#include "platform/sockets.h"

namespace orvex {
namespace {

struct CodeText {
  int code;
  const char* text;
};

#define ORVEX_CODE_TEXT(name, code, system, text, ...) {code, text},
constexpr CodeText kCodeTexts[] = {ORVEX_SOCKET_ERRORS(ORVEX_CODE_TEXT)};
#undef ORVEX_CODE_TEXT

}  // namespace

// Replaces up to two "%d" placeholders in order: "%d of %d" with 3 and 7 gives "3 of 7", and any
// further placeholders stay.
std::string FormatCodes(std::string templ, long long first, long long second) {
  for (long long value : {first, second}) {
    auto at = templ.find("%d");
    if (at == std::string::npos) break;
    templ.replace(at, 2, std::to_string(value));
  }
  return templ;
}

std::string TNetStack::SocketErrorText(int code) {
  std::string text;
  for (const auto& entry : kCodeTexts)
    if (entry.code == code) text = entry.text;
  return "Socket Error # " + std::to_string(code) + "\r\n" + text;
}

void TNetStack::RaiseSocketError(int code) {
  if (code == platform::kWsaNotSocket) throw ENetNotASocket(code, SocketErrorText(code));
  throw ENetSocketError(code, SocketErrorText(code));
}

std::int64_t TNetStack::CheckSocketResult(std::int64_t result) {
  // A result of -1 is a failure, and its code is read from the platform's last socket error.
  if (result == -1) RaiseSocketError(platform::LastSocketError());
  return result;
}

}  // namespace orvex
