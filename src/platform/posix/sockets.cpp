/*
 * Implements the launcher's socket calls over BSD sockets, where a handle is the file descriptor
 * itself. Failing calls return -1 and leave a per-thread code for LastSocketError. Fail translates
 * errno into the shared code list given by ORVEX_SOCKET_ERRORS, and LookupHost maps getaddrinfo
 * results through kResolverCodes. Calls cut short by a signal are retried, or for connect and the
 * readable wait, continued with their remaining work. StartSockets and StopSockets have nothing to
 * set up here.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include "platform/socket_address_native.h"

namespace orvex::platform {
namespace {

// Resolver results on the same codes: an unknown name is 11001, a temporary failure 11002,
// a server failure 11003, no address of the family 11004.
struct ResolverCode {
  // A getaddrinfo EAI_ result, matched against the failure it reports.
  int result;
  // The shared code returned for that result.
  int code;
};
constexpr ResolverCode kResolverCodes[] = {
    {EAI_NONAME, kWsaHostNotFound},
    {EAI_AGAIN, 11002},
    {EAI_FAIL, 11003},
    {EAI_NODATA, 11004},
    {EAI_FAMILY, kWsaAddressFamily},
    {EAI_SOCKTYPE, kWsaSocketTypeUnsupported},
    {EAI_MEMORY, 8},
    {EAI_BADFLAGS, kWsaInvalidArgument},
    {EAI_SERVICE, 10109},
};

// Each code of the shared list names the errno values it stands for.
int FromErrno(int error) {
  // EWOULDBLOCK may differ from EAGAIN, so the two are folded and a single list entry covers both.
  if (error == EWOULDBLOCK) error = EAGAIN;
// Each entry's trailing arguments are the errno values it covers; -1 starts the list so an entry
// naming none still forms a loop, and errno values are positive, so it never matches.
#define ORVEX_MATCH_ERRNO(name, code, system, text, ...) \
  for (int each : {-1 __VA_OPT__(, ) __VA_ARGS__})       \
    if (each == error) return code;
  // The first entry listing the errno decides the code.
  ORVEX_SOCKET_ERRORS(ORVEX_MATCH_ERRNO)
#undef ORVEX_MATCH_ERRNO
  return error;  // not a socket condition: kept as is, shown without a text
}

// Written only by failures, so a success leaves the previous code in place.
thread_local int last_error = 0;

// Reads errno, so it must run right after the failing call, before anything else can change errno.
int Fail() {
  last_error = FromErrno(errno);
  return -1;
}

int FdOf(SocketHandle s) {
  return static_cast<int>(s);
}

socklen_t ToNative(const SocketAddress& address, sockaddr_storage& storage) {
  return static_cast<socklen_t>(native::ToNative(address, storage));
}

int FromNative(const sockaddr_storage& storage, SocketAddress& address) {
  if (native::FromNative(storage, address)) return 0;
  // getsockname, getpeername or a lookup produced a family the shared address type cannot hold.
  last_error = kWsaAddressFamily;
  return -1;
}

}  // namespace

int StartSockets() {
  return 0;
}
void StopSockets() {}

int LastSocketError() {
  return last_error;
}

int SocketErrorOfSystemError(int error) {
  return FromErrno(error);
}

SocketHandle OpenStreamSocket(AddressFamily family) {
  int fd =
      ::socket(family == AddressFamily::IPv4 ? AF_INET : AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail();
  return fd;
}

int BindSocket(SocketHandle s, const SocketAddress& address) {
  sockaddr_storage storage;
  socklen_t length = ToNative(address, storage);
  return ::bind(FdOf(s), reinterpret_cast<sockaddr*>(&storage), length) == 0 ? 0 : Fail();
}

int ConnectSocket(SocketHandle s, const SocketAddress& address) {
  sockaddr_storage storage;
  socklen_t length = ToNative(address, storage);
  if (::connect(FdOf(s), reinterpret_cast<sockaddr*>(&storage), length) == 0) return 0;
  // Only an interrupted connect is resumed; every other error is final.
  if (errno != EINTR) return Fail();
  // An interrupted connect goes on in the background: wait for its outcome instead of
  // starting it again.
  pollfd entry{FdOf(s), POLLOUT, 0};
  while (::poll(&entry, 1, -1) < 0)
    if (errno != EINTR) return Fail();
  int error = 0;
  socklen_t size = sizeof error;
  // SO_ERROR holds the background connect's outcome once the socket turns writable.
  if (::getsockopt(FdOf(s), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return Fail();
  if (error == 0) return 0;
  // errno is set so Fail translates the connect error like any other.
  errno = error;
  return Fail();
}

int ShutdownSocket(SocketHandle s, int how) {
  // 2 closes both directions; any other value shuts only the sending side.
  return ::shutdown(FdOf(s), how == 2 ? SHUT_RDWR : SHUT_WR) == 0 ? 0 : Fail();
}

void CloseSocket(SocketHandle s) {
  ::close(FdOf(s));
}

std::ptrdiff_t SendSome(SocketHandle s, const void* data, std::size_t count) {
  ssize_t n;
  do {
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE; a
    // short count means only part was sent.
    n = ::send(FdOf(s), data, count, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? Fail() : n;
}

std::ptrdiff_t ReceiveSome(SocketHandle s, void* data, std::size_t count) {
  ssize_t n;
  do {
    n = ::recv(FdOf(s), data, count, 0);
  } while (n < 0 && errno == EINTR);
  // A return of 0 means the peer closed its sending side.
  return n < 0 ? Fail() : n;
}

int SetNoDelay(SocketHandle s, bool on) {
  int value = on ? 1 : 0;
  return ::setsockopt(FdOf(s), IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) == 0 ? 0 : Fail();
}

int LocalAddress(SocketHandle s, SocketAddress& address) {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  if (::getsockname(FdOf(s), reinterpret_cast<sockaddr*>(&storage), &length) != 0) return Fail();
  return FromNative(storage, address);
}

int PeerAddress(SocketHandle s, SocketAddress& address) {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  if (::getpeername(FdOf(s), reinterpret_cast<sockaddr*>(&storage), &length) != 0) return Fail();
  return FromNative(storage, address);
}

int WaitReadable(SocketHandle s, int timeoutMs) {
  // A signal (a close request, the session's end) interrupts poll; the launcher handles it once
  // its loop runs again, so the wait goes on with the time that is left.
  using Clock = std::chrono::steady_clock;
  // A negative timeout waits without limit, and the deadline is then never read.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  int wait = timeoutMs < 0 ? -1 : timeoutMs;
  for (;;) {
    pollfd entry{FdOf(s), POLLIN, 0};
    int result = ::poll(&entry, 1, wait);
    // 1 means poll reported an event on the socket, 0 that the time ran out.
    if (result >= 0) return result > 0 ? 1 : 0;
    if (errno != EINTR) return Fail();
    if (timeoutMs >= 0) {
      // E.g. timeoutMs 500 interrupted after 180 ms waits 320 more; rounding up means a fraction
      // of a millisecond still waits 1 ms rather than returning early.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
  }
}

int LookupHost(const std::string& name, AddressFamily family, SocketAddress& address) {
  addrinfo hints{};
  hints.ai_family = family == AddressFamily::IPv4 ? AF_INET : AF_INET6;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int result = ::getaddrinfo(name.c_str(), nullptr, &hints, &list);
  if (result != 0) {
    // With EAI_SYSTEM the cause is in errno; any result the table lacks reports the host as not
    // found.
    int code = result == EAI_SYSTEM ? FromErrno(errno) : kWsaHostNotFound;
    for (const auto& entry : kResolverCodes)
      if (entry.result == result) code = entry.code;
    if (list) ::freeaddrinfo(list);
    return code;
  }
  sockaddr_storage storage{};
  // Only the first address of the list is used.
  std::memcpy(&storage, list->ai_addr, list->ai_addrlen);
  ::freeaddrinfo(list);
  // A first address the shared type cannot hold counts as host not found.
  return FromNative(storage, address) == 0 ? 0 : kWsaHostNotFound;
}

int ListenSocket(SocketHandle s, int backlog) {
  return ::listen(FdOf(s), backlog) == 0 ? 0 : Fail();
}

SocketHandle AcceptSocket(SocketHandle s) {
  int fd;
  do {
    // The peer's address is not asked for; SOCK_CLOEXEC keeps the new socket out of spawned
    // programs.
    fd = ::accept4(FdOf(s), nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? Fail() : fd;
}

int SetReuseAddress(SocketHandle s) {
  int value = 1;
  return ::setsockopt(FdOf(s), SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) == 0 ? 0 : Fail();
}

int SetAbortiveClose(SocketHandle s) {
  // Linger on with zero time makes close reset the connection and drop unsent data.
  linger value{1, 0};
  return ::setsockopt(FdOf(s), SOL_SOCKET, SO_LINGER, &value, sizeof value) == 0 ? 0 : Fail();
}

}  // namespace orvex::platform
