#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace orvex {

// What one request is held to, passed with the request instead of set on the shared client.
struct TNetHTTPRequestOptions {
  // The bounds of the request as a whole (0: off), beside the limits of each connect and read:
  // the request fails when it lasts longer than TotalTimeout ms, connect and redirects included,
  // or when fewer than MinimumRate bytes arrive in any RateWindow ms.
  std::int32_t TotalTimeout = 0;
  std::int32_t MinimumRate = 0;
  std::int32_t RateWindow = 0;
  // The most bytes the body may put into the caller's stream (< 0: no cap); one more fails the
  // request as soon as it arrives, whatever the framing announced.
  std::int64_t MaxBodySize = -1;
  // Told the body's bytes written so far each time some arrive.
  std::function<void(std::int64_t written)> OnProgress;
  // Asked before the body of a success (2xx) starts, with the length the head announces (-1:
  // none or not a number; a number too long for 64 bits counts as the largest). Raising refuses
  // the body: the request fails with that exception and the connection is dropped.
  std::function<void(std::int64_t announcedLength)> CheckAnnouncedLength;
  // Set from another thread to end the request (null: never stopped): every wait for bytes
  // looks at it at least every 250 ms, and a set flag fails the request with
  // ENetTransferStopped. The flag outlives the request.
  const std::atomic<bool>* Stop = nullptr;
};

}  // namespace orvex
