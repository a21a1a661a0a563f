/*
 * A thin Winsock layer. A SocketHandle is a SOCKET cast to the shared type, and addresses cross
 * through the native conversion helpers. Most calls return 0 or a count on success and -1 on
 * failure, with the reason left for LastSocketError; LookupHost returns its error code directly
 * instead. StartSockets must succeed before any other call, and StopSockets undoes it. Stream
 * sockets are opened non-inheritable, so a process started later does not hold them.
 */
#include "platform/sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/socket_address_native.h"

#include <cstring>

namespace orvex::platform {
namespace {

SOCKET Native(SocketHandle s) {
  return static_cast<SOCKET>(s);
}

// Only the -1; the reason stays whatever the failed Winsock call left in WSAGetLastError.
int Fail() {
  return -1;
}

// WSA_FLAG_NO_HANDLE_INHERIT (Windows 7 SP1 and later); the cross headers do not name it.
constexpr DWORD kNoHandleInherit = 0x80;

// Returns the length of the filled address, which bind and connect need.
int ToNative(const SocketAddress& address, sockaddr_storage& storage) {
  return static_cast<int>(native::ToNative(address, storage));
}

// A family the shared type cannot hold is reported as WSAEAFNOSUPPORT, so LastSocketError gives a
// reason for the -1.
int FromNative(const sockaddr_storage& storage, SocketAddress& address) {
  if (native::FromNative(storage, address)) return 0;
  WSASetLastError(WSAEAFNOSUPPORT);
  return -1;
}

}  // namespace

// Asks for Winsock 2.2 and returns WSAStartup's own error code, 0 on success.
int StartSockets() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data);
}

void StopSockets() {
  WSACleanup();
}

int LastSocketError() {
  return WSAGetLastError();
}

// The shared numbering is the system's own, as the checks below enforce, so no mapping is needed.
int SocketErrorOfSystemError(int error) {
  return error;
}

// The shared list's numbers are the system's own.
#define ORVEX_CHECK_SYSTEM_CODE(name, code, system, ...) \
  static_assert(kWsa##name == system, #system);
// Each entry of the list expands to a static_assert, so a shared constant that differs from its
// Winsock value stops the build.
ORVEX_SOCKET_ERRORS(ORVEX_CHECK_SYSTEM_CODE)
#undef ORVEX_CHECK_SYSTEM_CODE

SocketHandle OpenStreamSocket(AddressFamily family) {
  // Not inheritable: the Java application started later must not hold the update connection.
  SOCKET s = ::WSASocketW(family == AddressFamily::IPv4 ? AF_INET : AF_INET6, SOCK_STREAM,
                          IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | kNoHandleInherit);
  // Systems before Windows 7 SP1 refuse the flag: the handle is made non-inheritable after.
  if (s == INVALID_SOCKET && ::WSAGetLastError() == WSAEINVAL) {
    // The retry drops only the no-inherit flag; SetHandleInformation below then clears inheritance
    // on both paths.
    s = ::WSASocketW(family == AddressFamily::IPv4 ? AF_INET : AF_INET6, SOCK_STREAM, IPPROTO_TCP,
                     nullptr, 0, WSA_FLAG_OVERLAPPED);
  }
  if (s == INVALID_SOCKET) return kInvalidSocket;
  ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  return static_cast<SocketHandle>(s);
}

int BindSocket(SocketHandle s, const SocketAddress& address) {
  sockaddr_storage storage;
  int length = ToNative(address, storage);
  return ::bind(Native(s), reinterpret_cast<sockaddr*>(&storage), length) == 0 ? 0 : Fail();
}

int ConnectSocket(SocketHandle s, const SocketAddress& address) {
  sockaddr_storage storage;
  int length = ToNative(address, storage);
  return ::connect(Native(s), reinterpret_cast<sockaddr*>(&storage), length) == 0 ? 0 : Fail();
}

int ShutdownSocket(SocketHandle s, int how) {
  // 2 shuts down both directions; any other value shuts down only sending.
  return ::shutdown(Native(s), how == 2 ? SD_BOTH : SD_SEND) == 0 ? 0 : Fail();
}

void CloseSocket(SocketHandle s) {
  ::closesocket(Native(s));
}

std::ptrdiff_t SendSome(SocketHandle s, const void* data, std::size_t count) {
  // One call moves at most 2147483647 bytes, so for 3 GiB the caller must loop on the returned
  // count.
  int size = count > 0x7fffffff ? 0x7fffffff : static_cast<int>(count);
  int n = ::send(Native(s), static_cast<const char*>(data), size, 0);
  return n == SOCKET_ERROR ? Fail() : n;
}

std::ptrdiff_t ReceiveSome(SocketHandle s, void* data, std::size_t count) {
  int size = count > 0x7fffffff ? 0x7fffffff : static_cast<int>(count);
  int n = ::recv(Native(s), static_cast<char*>(data), size, 0);
  // 0 means the peer has closed its side.
  return n == SOCKET_ERROR ? Fail() : n;
}

int SetNoDelay(SocketHandle s, bool on) {
  DWORD value = on ? 1 : 0;
  return ::setsockopt(Native(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&value),
                      sizeof value) == 0
             ? 0
             : Fail();
}

int LocalAddress(SocketHandle s, SocketAddress& address) {
  sockaddr_storage storage{};
  int length = sizeof storage;
  if (::getsockname(Native(s), reinterpret_cast<sockaddr*>(&storage), &length) != 0) return Fail();
  return FromNative(storage, address);
}

int PeerAddress(SocketHandle s, SocketAddress& address) {
  sockaddr_storage storage{};
  int length = sizeof storage;
  if (::getpeername(Native(s), reinterpret_cast<sockaddr*>(&storage), &length) != 0) return Fail();
  return FromNative(storage, address);
}

int WaitReadable(SocketHandle s, int timeoutMs) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(Native(s), &readable);
  // For 2500 ms this gives 2 s and 500000 µs. A negative timeout passes nullptr and waits without
  // limit, and 0 polls. The result is 1 if readable, 0 on timeout and -1 on error.
  timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  int result = ::select(0, &readable, nullptr, nullptr, timeoutMs < 0 ? nullptr : &limit);
  if (result == SOCKET_ERROR) return Fail();
  return result > 0 ? 1 : 0;
}

// Returns a Winsock or getaddrinfo error code rather than -1. address is cleared first, so it
// stays empty on failure. IPv4 takes the first address from gethostbyname, and IPv6 the first
// result of getaddrinfo.
int LookupHost(const std::string& name, AddressFamily family, SocketAddress& address) {
  address = SocketAddress{};
  if (family == AddressFamily::IPv4) {
    hostent* entry = ::gethostbyname(name.c_str());
    if (entry == nullptr) return WSAGetLastError();
    // A reply with no IPv4 address is reported as WSANO_DATA.
    if (entry->h_addrtype != AF_INET || entry->h_addr_list[0] == nullptr) return WSANO_DATA;
    std::memcpy(address.bytes, entry->h_addr_list[0], 4);
    return 0;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int result = ::getaddrinfo(name.c_str(), nullptr, &hints, &list);
  if (result != 0) {
    if (list) ::freeaddrinfo(list);
    return result;
  }
  sockaddr_storage storage{};
  // Only the first result is kept; the rest of the list is freed unread.
  std::memcpy(&storage, list->ai_addr, list->ai_addrlen);
  ::freeaddrinfo(list);
  return FromNative(storage, address) == 0 ? 0 : WSANO_DATA;
}

int ListenSocket(SocketHandle s, int backlog) {
  return ::listen(Native(s), backlog) == 0 ? 0 : Fail();
}

SocketHandle AcceptSocket(SocketHandle s) {
  // The peer's address is not fetched here; PeerAddress gives it.
  SOCKET client = ::accept(Native(s), nullptr, nullptr);
  if (client == INVALID_SOCKET) return kInvalidSocket;
  return static_cast<SocketHandle>(client);
}

int SetReuseAddress(SocketHandle) {
  return 0;
}  // Windows would let another process share it

// Linger on with a zero time makes closesocket reset the connection and discard unsent data,
// instead of closing it gracefully.
int SetAbortiveClose(SocketHandle s) {
  linger value{1, 0};
  return ::setsockopt(Native(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&value),
                      sizeof value) == 0
             ? 0
             : Fail();
}

}  // namespace orvex::platform
