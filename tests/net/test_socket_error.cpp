#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "net/exceptions.h"
#include "net/stack.h"
#include "platform/sockets.h"

namespace orvex {
namespace {

struct CodeCase {
  int code;
  const char* text;
};

std::string Expected(int code, const char* text) {
  return "Socket Error # " + std::to_string(code) + "\r\n" + text;
}

TEST(SocketErrorTextTest, CodesShowTheirTexts) {
  // A few texts written out, so a slip in the shared list shows here.
  const CodeCase cases[] = {
      {10004, "Interrupted system call."},
      {10013, "Access denied."},
      {10035, "Operation would block."},
      {10038, "Socket operation on non-socket."},
      {10047, "Address family not supported by protocol family."},
      {10054, "Connection reset by peer."},
      {10060, "Connection timed out."},
      {10061, "Connection refused."},
      {10066, "Directory not empty"},
      {11001, "Host not found."},
      // Codes without a text end in CR LF.
      {11004, ""},
      {10001, ""},
      {0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TNetStack::SocketErrorText(c.code), Expected(c.code, c.text)) << c.code;
}

TEST(SocketErrorTextTest, EveryCodeOfTheListHasItsText) {
#define ORVEX_EXPECT_TEXT(name, code, system, text, ...)                                      \
  EXPECT_EQ(TNetStack::SocketErrorText(platform::kWsa##name), Expected(code, text)) << #name; \
  EXPECT_NE(std::string(text), "") << #name;
  ORVEX_SOCKET_ERRORS(ORVEX_EXPECT_TEXT)
#undef ORVEX_EXPECT_TEXT
}

TEST(SocketErrorTextTest, NamedCodesAreTheWindowsSocketsNumbers) {
  const CodeCase cases[] = {
      {platform::kWsaInterrupted, "10004"},     {platform::kWsaBadHandle, "10009"},
      {platform::kWsaNotSocket, "10038"},       {platform::kWsaAddressFamily, "10047"},
      {platform::kWsaConnectionReset, "10054"}, {platform::kWsaTimedOut, "10060"},
      {platform::kWsaRefused, "10061"},         {platform::kWsaHostNotFound, "11001"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::to_string(c.code), c.text);
}

TEST(SocketErrorTextTest, SystemErrorNumbersBecomeWindowsSocketsCodes) {
#ifdef _WIN32
  // The system's numbers are the codes themselves.
  EXPECT_EQ(platform::SocketErrorOfSystemError(10061), 10061);
  EXPECT_EQ(platform::SocketErrorOfSystemError(10054), 10054);
#else
  struct ErrnoCase {
    int error;
    int code;
  };
  const ErrnoCase cases[] = {
      {EINTR, 10004},
      {EACCES, 10013},
      {EPERM, 10013},
      {EAGAIN, 10035},
      {EWOULDBLOCK, 10035},
      {ENOTSOCK, 10038},
      {EAFNOSUPPORT, 10047},
      {ECONNRESET, 10054},
      {EPIPE, 10054},
      {ENOMEM, 10055},
      {ETIMEDOUT, 10060},
      {ECONNREFUSED, 10061},
      {ENOTEMPTY, 10066},
      // Not a socket condition: kept as it is.
      {ENOENT, ENOENT},
      {0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::SocketErrorOfSystemError(c.error), c.code) << c.error;
#endif
}

TEST(SocketErrorTextTest, RaisedFailuresCarryTheCodeAndTheText) {
  try {
    TNetStack::RaiseSocketError(10061);
    FAIL();
  } catch (const ENetSocketError& failure) {
    EXPECT_EQ(failure.LastError(), 10061);
    EXPECT_EQ(failure.Message(), "Socket Error # 10061\r\nConnection refused.");
    EXPECT_EQ(dynamic_cast<const ENetNotASocket*>(&failure), nullptr);
  }
  EXPECT_THROW(TNetStack::RaiseSocketError(10038), ENetNotASocket);
  EXPECT_EQ(TNetStack::CheckSocketResult(5), 5);
}

TEST(NetExceptionTest, StubErrorMessageAddsTheSystemTextOnlyWithACode) {
  ENetWinsockStubError without(0, "", "Error on loading Winsock2 library (WS2_32.DLL)");
  EXPECT_EQ(without.Message(), "Error on loading Winsock2 library (WS2_32.DLL)");
  ENetWinsockStubError with(10093, "not started", "Error on call Winsock2 library function send");
  EXPECT_EQ(with.Message(), "Error on call Winsock2 library function send: not started");
  EXPECT_EQ(with.Win32Error(), 10093);
  const ENetException& base = with;
  EXPECT_FALSE(base.Message().empty());
}

}  // namespace
}  // namespace orvex
