/*
 * Forwards writes while reporting the position reached, and passes repaints at most once per
 * interval.
 */
#include "updater/progress.h"

namespace orvex {

std::size_t TProgressStream::Write(const void* data, std::size_t count) {
  const std::size_t written = target_.Write(data, count);
  // The target's position is reported, not a sum of counts.
  if (report_) report_(target_.Position());
  return written;
}

bool TRepaintThrottle::Due(std::int64_t nowMs) {
  if (started_ && nowMs - lastMs_ < intervalMs_) return false;
  started_ = true;
  lastMs_ = nowMs;
  return true;
}

}  // namespace orvex
