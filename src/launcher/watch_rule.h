#pragma once

#include <optional>

#include "platform/process.h"

namespace orvex {

enum class WatchAction {
  kWait,       // still running: look again at the next tick
  kRestart,    // ended (or never started) and keepRunning: start it again
  kTerminate,  // ended (or never started): the launcher ends
};

// The watchdog's decision at each tick.
inline WatchAction DecideWatch(bool stillRunning, bool keepRunning) {
  if (stillRunning) return WatchAction::kWait;
  return keepRunning ? WatchAction::kRestart : WatchAction::kTerminate;
}

// The exit status the roll-back of a fresh version judges: only one the application gave itself.
// A death by a signal (the user's kill, the system running out of memory, the session ending)
// says nothing about the version, so it counts neither as an early failure nor as a proof.
inline std::optional<int> JudgedExitStatus(const std::optional<platform::ProcessEnd>& end) {
  if (!end || end->bySignal) return std::nullopt;
  return end->status;
}

}  // namespace orvex
