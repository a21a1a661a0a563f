/*
 * Send records bytes into the caller's string and, once the current reply has been received whole,
 * loads the next scripted reply. Receive copies out at most one slice of the current reply per
 * call.
 */
#include "net/memory_transport.h"

#include <algorithm>
#include <cstring>

#include "net/exceptions.h"

namespace orvex {

TNetMemoryTransport::TNetMemoryTransport(std::vector<std::string> replies, std::string& sent,
                                         std::size_t sliceSize, bool staysOpen)
    : replies_(std::move(replies)),
      sent_(sent),
      sliceSize_(std::clamp<std::size_t>(sliceSize, 1, std::size_t{1} << 30)),
      staysOpen_(staysOpen) {
  if (!replies_.empty()) input_ = replies_[replied_++];
}

int TNetMemoryTransport::Send(std::span<const std::uint8_t> bytes) {
  if (!open_) throw ENetClosedSocket(kTextClosedSocket);
  sent_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (Pending() == 0 && replied_ < replies_.size()) {
    input_ = replies_[replied_++];
    next_ = 0;
  }
  return static_cast<int>(bytes.size());
}

int TNetMemoryTransport::Receive(std::span<std::uint8_t> into, int) {
  if (!open_) throw ENetClosedSocket(kTextClosedSocket);
  const std::size_t take = std::min({sliceSize_, Pending(), into.size()});
  // With nothing pending, a transport that stays open returns -1 like an expired wait; otherwise
  // it returns 0, an end of stream.
  if (take == 0) return staysOpen_ ? -1 : 0;
  std::memcpy(into.data(), input_.data() + next_, take);
  next_ += take;
  return static_cast<int>(take);
}

}  // namespace orvex
