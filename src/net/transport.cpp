/*
 * Supplies the filter layers' send loop: SendAll calls the next layer's Send on the untaken
 * remainder until every byte is taken.
 */
#include "net/transport.h"

#include "net/exceptions.h"

namespace orvex {

void TNetFilterTransport::SendAll(std::span<const std::uint8_t> bytes) {
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    const int n = next_->Send(bytes.subspan(offset));
    if (n <= 0) throw ENetConnClosedGracefully(kTextConnClosedGracefully);
    offset += static_cast<std::size_t>(n);
  }
}

}  // namespace orvex
