#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Thin socket layer. Every call makes one operating-system request; failures return -1 (or a
// non-zero code) and LastSocketError() gives the reason in Windows Sockets numbering on every
// backend, so the error texts and failure rules above this layer are written once.
namespace orvex::platform {

using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kInvalidSocket = -1;

// The socket failures this layer reports, in Windows Sockets numbering, as one list that every
// table is made from: the named constants below, the texts of the error messages above this
// layer, the POSIX backend's translation of errno (the errno values that stand for the code; none
// for a resolver code) and the Windows backend's check against the system's own constants.
// X(Name, code, system constant, text, errno...)
#define ORVEX_SOCKET_ERRORS(X)                                                                    \
  X(Interrupted, 10004, WSAEINTR, "Interrupted system call.", EINTR)                              \
  X(BadHandle, 10009, WSAEBADF, "Bad file number.", EBADF)                                        \
  X(AccessDenied, 10013, WSAEACCES, "Access denied.", EACCES, EPERM)                              \
  X(BufferFault, 10014, WSAEFAULT, "Buffer fault.", EFAULT)                                       \
  X(InvalidArgument, 10022, WSAEINVAL, "Invalid argument.", EINVAL)                               \
  X(TooManyFiles, 10024, WSAEMFILE, "Too many open files.", EMFILE, ENFILE)                       \
  X(WouldBlock, 10035, WSAEWOULDBLOCK, "Operation would block.", EAGAIN)                          \
  X(InProgress, 10036, WSAEINPROGRESS, "Operation now in progress.", EINPROGRESS)                 \
  X(AlreadyInProgress, 10037, WSAEALREADY, "Operation already in progress.", EALREADY)            \
  X(NotSocket, 10038, WSAENOTSOCK, "Socket operation on non-socket.", ENOTSOCK)                   \
  X(DestinationRequired, 10039, WSAEDESTADDRREQ, "Destination address required.", EDESTADDRREQ)   \
  X(MessageTooLong, 10040, WSAEMSGSIZE, "Message too long.", EMSGSIZE)                            \
  X(WrongProtocolType, 10041, WSAEPROTOTYPE, "Protocol wrong type for socket.", EPROTOTYPE)       \
  X(BadProtocolOption, 10042, WSAENOPROTOOPT, "Bad protocol option.", ENOPROTOOPT)                \
  X(ProtocolUnsupported, 10043, WSAEPROTONOSUPPORT, "Protocol not supported.", EPROTONOSUPPORT)   \
  X(SocketTypeUnsupported, 10044, WSAESOCKTNOSUPPORT, "Socket type not supported.",               \
    ESOCKTNOSUPPORT)                                                                              \
  X(OperationUnsupported, 10045, WSAEOPNOTSUPP, "Operation not supported on socket.", EOPNOTSUPP) \
  X(ProtocolFamily, 10046, WSAEPFNOSUPPORT, "Protocol family not supported.", EPFNOSUPPORT)       \
  X(AddressFamily, 10047, WSAEAFNOSUPPORT, "Address family not supported by protocol family.",    \
    EAFNOSUPPORT)                                                                                 \
  X(AddressInUse, 10048, WSAEADDRINUSE, "Address already in use.", EADDRINUSE)                    \
  X(AddressUnavailable, 10049, WSAEADDRNOTAVAIL, "Cannot assign requested address.",              \
    EADDRNOTAVAIL)                                                                                \
  X(NetworkDown, 10050, WSAENETDOWN, "Network is down.", ENETDOWN)                                \
  X(NetworkUnreachable, 10051, WSAENETUNREACH, "Network is unreachable.", ENETUNREACH)            \
  X(NetworkReset, 10052, WSAENETRESET, "Net dropped connection or reset.", ENETRESET)             \
  X(ConnectionAborted, 10053, WSAECONNABORTED, "Software caused connection abort.", ECONNABORTED) \
  X(ConnectionReset, 10054, WSAECONNRESET, "Connection reset by peer.", ECONNRESET, EPIPE)        \
  X(NoBufferSpace, 10055, WSAENOBUFS, "No buffer space available.", ENOBUFS, ENOMEM)              \
  X(AlreadyConnected, 10056, WSAEISCONN, "Socket is already connected.", EISCONN)                 \
  X(NotConnected, 10057, WSAENOTCONN, "Socket is not connected.", ENOTCONN)                       \
  X(Shutdown, 10058, WSAESHUTDOWN, "Cannot send or receive after socket is closed.", ESHUTDOWN)   \
  X(TooManyReferences, 10059, WSAETOOMANYREFS, "Too many references, cannot splice.",             \
    ETOOMANYREFS)                                                                                 \
  X(TimedOut, 10060, WSAETIMEDOUT, "Connection timed out.", ETIMEDOUT)                            \
  X(Refused, 10061, WSAECONNREFUSED, "Connection refused.", ECONNREFUSED)                         \
  X(TooManyLinks, 10062, WSAELOOP, "Too many levels of symbolic links.", ELOOP)                   \
  X(NameTooLong, 10063, WSAENAMETOOLONG, "File name too long.", ENAMETOOLONG)                     \
  X(HostDown, 10064, WSAEHOSTDOWN, "Host is down.", EHOSTDOWN)                                    \
  X(HostUnreachable, 10065, WSAEHOSTUNREACH, "No route to host.", EHOSTUNREACH)                   \
  X(NotEmpty, 10066, WSAENOTEMPTY, "Directory not empty", ENOTEMPTY)                              \
  X(HostNotFound, 11001, WSAHOST_NOT_FOUND, "Host not found.")

// kWsa<Name>: the codes by name.
#define ORVEX_SOCKET_ERROR_CONSTANT(name, code, ...) inline constexpr int kWsa##name = code;
ORVEX_SOCKET_ERRORS(ORVEX_SOCKET_ERROR_CONSTANT)
#undef ORVEX_SOCKET_ERROR_CONSTANT

// Address families of this layer (not the system's values).
enum class AddressFamily { IPv4, IPv6 };

struct SocketAddress {
  AddressFamily family = AddressFamily::IPv4;
  std::uint8_t bytes[16] = {};  // 4 used for IPv4, network order
  std::uint16_t port = 0;       // host order
};

// Starts the socket library (Windows Sockets 2.2); 0 or the failure code. Stop undoes it.
int StartSockets();
void StopSockets();

// The Windows Sockets code of the calling thread's last failed socket call.
int LastSocketError();
// The Windows Sockets code of a system error number (POSIX: an errno value; a number that is no
// socket condition comes back unchanged). On Windows the numbers already are those codes.
int SocketErrorOfSystemError(int error);

SocketHandle OpenStreamSocket(AddressFamily family);
int BindSocket(SocketHandle s, const SocketAddress& address);
int ConnectSocket(SocketHandle s, const SocketAddress& address);
// Stops sending (how 1) or both directions (how 2); the result is informational.
int ShutdownSocket(SocketHandle s, int how);
void CloseSocket(SocketHandle s);
// One send of up to count bytes; never raises a broken-pipe signal. Bytes sent or -1.
std::ptrdiff_t SendSome(SocketHandle s, const void* data, std::size_t count);
// One receive of up to count bytes: bytes received, 0 when the peer closed, or -1.
std::ptrdiff_t ReceiveSome(SocketHandle s, void* data, std::size_t count);
int SetNoDelay(SocketHandle s, bool on);
int LocalAddress(SocketHandle s, SocketAddress& address);
int PeerAddress(SocketHandle s, SocketAddress& address);
// Waits until s can be read (or has closed): 1 ready, 0 time ran out, -1 failure.
// timeoutMs < 0 waits without limit.
int WaitReadable(SocketHandle s, int timeoutMs);

// Name lookup: 0 with the first address, or a Windows Sockets code (kWsaHostNotFound for an unknown
// name).
int LookupHost(const std::string& name, AddressFamily family, SocketAddress& address);

// Server side, used by the test server.
int ListenSocket(SocketHandle s, int backlog);
SocketHandle AcceptSocket(SocketHandle s);
int SetReuseAddress(SocketHandle s);
// Makes the next close send a reset instead of an orderly end.
int SetAbortiveClose(SocketHandle s);

}  // namespace orvex::platform
