#include "net/socket_transport.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/clock.h"
#include "net/exceptions.h"
#include "net/socket_handle.h"
#include "net/transfer_bounds.h"

namespace orvex {

TNetSocketTransport::TNetSocketTransport(TNetSocketHandle& socket, TNetTransferBounds* bounds)
    : socket_(socket), bounds_(bounds) {}

int TNetSocketTransport::Send(std::span<const std::uint8_t> bytes) {
  return socket_.Send(bytes);
}

int TNetSocketTransport::Receive(std::span<std::uint8_t> into, int timeoutMs) {
  if (!ReadableWithinBounds(timeoutMs)) return -1;
  if (!socket_.HandleAllocated()) throw ENetClosedSocket(kTextClosedSocket);
  const int n = socket_.Receive(into);
  if (n > 0 && bounds_) bounds_->Received(NowMs(), n);
  return n;
}

bool TNetSocketTransport::Open() const {
  return socket_.HandleAllocated();
}

void TNetSocketTransport::Close() {
  socket_.CloseSocket();
}

bool TNetSocketTransport::ReadableWithinBounds(int timeout) {
  // A stopped exchange ends at its next look at the wire, a poll included.
  if (bounds_ && bounds_->StopRequested()) throw ENetTransferStopped(kTextTransferStopped);
  // A poll (timeout 0) never fails on a bound: it only looks at what is there.
  if (!bounds_ || !bounds_->Active() || timeout == 0) return socket_.Readable(timeout);
  const std::int64_t started = NowMs();
  for (;;) {
    const std::int64_t now = NowMs();
    // Checked before each wait, so a peer that keeps sending fast is held to the total limit too.
    if (bounds_->StopRequested()) throw ENetTransferStopped(kTextTransferStopped);
    std::string broken = bounds_->Broken(now);
    if (!broken.empty()) throw ENetTransferLimitExceeded(broken);
    std::int64_t wait = bounds_->WaitAllowance(now);
    if (timeout > 0) {
      const std::int64_t left = started + timeout - now;
      if (left <= 0) return false;
      wait = wait < 0 ? left : std::min(wait, left);
    }
    if (socket_.Readable(wait < 0 ? -2 : static_cast<int>(std::min<std::int64_t>(wait, INT32_MAX))))
      return true;
  }
}

}  // namespace orvex
