#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "net/exceptions.h"

namespace orvex {

inline constexpr const char* kTextTransferStopped = "The transfer was stopped";
// The exchange was stopped from outside (its stop flag was set): not a fault of the peer.
ORVEX_EXCEPTION_CLASS(ENetTransferStopped, ENetException);

// The bounds of one exchange beyond the wait for each read: a total time limit, and a least rate
// (so many bytes in every window of so many milliseconds). Pure bookkeeping over times the caller
// passes in (milliseconds of the launcher's clock, NowMs), so the rules are tested without waiting.
class TNetTransferBounds {
 public:
  // How often a wait looks at the stop flag: a stop ends the exchange well within a second.
  static constexpr std::int64_t kStopCheckMs = 250;

  // Starts afresh at `now`; a zero (or negative) limit is off. `stop` (may be null), set from
  // another thread, ends the exchange; it outlives it.
  void Start(std::int64_t now, std::int64_t totalMs, std::int64_t minBytes, std::int64_t windowMs,
             const std::atomic<bool>* stop = nullptr);
  // Turns both bounds and the stop flag off.
  void Stop();
  bool Active() const { return deadline_ > 0 || min_bytes_ > 0 || stop_ != nullptr; }
  // Whether the exchange has a stop flag at all.
  bool CanBeStopped() const { return stop_ != nullptr; }
  // Whether the exchange's stop flag is set.
  bool StopRequested() const { return stop_ != nullptr && stop_->load(); }

  // Bytes that arrived at `now`.
  void Received(std::int64_t now, std::int64_t count);

  // How long a wait that starts at `now` may last before a bound (or the stop flag, at most
  // kStopCheckMs later) has to be checked again (-1: none applies). 0 when a bound is broken at
  // `now`.
  std::int64_t WaitAllowance(std::int64_t now) const;
  // Milliseconds left of the total limit at `now` (at least 0), or -1 without one.
  std::int64_t TimeLeft(std::int64_t now) const {
    return deadline_ > 0 ? (now < deadline_ ? deadline_ - now : 0) : -1;
  }
  // The text of the bound broken at `now`; empty when none is.
  std::string Broken(std::int64_t now) const;

  // The bytes counted in the window that ends at `now` (a bucket partly inside counts whole, so
  // a slow but steady sender is never judged too strictly).
  std::int64_t BytesInWindow(std::int64_t now) const;

 private:
  // The window is kept as buckets of a sixtieth of it: memory stays fixed whatever the traffic.
  static constexpr int kBucketsPerWindow = 60;
  static constexpr int kBuckets = kBucketsPerWindow + 2;
  struct Bucket {
    std::int64_t index = -1;
    std::int64_t bytes = 0;
  };

  std::int64_t BucketIndex(std::int64_t now) const { return (now - start_) / granule_; }

  std::int64_t start_ = 0;
  std::int64_t total_ms_ = 0;
  std::int64_t deadline_ = 0;  // 0: no total limit
  std::int64_t min_bytes_ = 0;
  std::int64_t window_ms_ = 0;
  std::int64_t granule_ = 1;
  const std::atomic<bool>* stop_ = nullptr;
  std::array<Bucket, kBuckets> buckets_{};
};

}  // namespace orvex
