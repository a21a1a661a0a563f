#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "net/transport.h"

namespace orvex {

// A connection in memory, for tests: the peer's replies are scripted and handed out in slices
// of a fixed size, and what is sent is recorded. The first reply is there from the start; each
// next one comes once something was sent after the one before was read whole, as a server
// answers request after request. After the last reply the peer ends the stream, or, with
// `staysOpen`, every wait runs out as with a silent peer.
class TNetMemoryTransport : public TNetTransport {
 public:
  // `sent` collects the bytes sent; it belongs to the caller and outlives the transport.
  TNetMemoryTransport(std::vector<std::string> replies, std::string& sent,
                      std::size_t sliceSize = 65536, bool staysOpen = false);

  int Send(std::span<const std::uint8_t> bytes) override;
  int Receive(std::span<std::uint8_t> into, int timeoutMs) override;
  bool Open() const override { return open_; }
  void Close() override { open_ = false; }

  // Bytes of the replies handed out so far that were not yet received.
  std::size_t Pending() const { return input_.size() - next_; }

 private:
  std::vector<std::string> replies_;
  std::size_t replied_ = 0;
  std::string input_;
  std::string& sent_;
  std::size_t sliceSize_;
  bool staysOpen_;
  std::size_t next_ = 0;
  bool open_ = true;
};

}  // namespace orvex
