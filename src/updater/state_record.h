#pragma once

#include <string>

#include "settings/update_state.h"

namespace orvex {

// Saves through the store; the failure's text, or empty when the record was written. A failed
// save leaves the record as it was on the disk: the next run acts on that.
std::string SaveState(const TUpdateStateStore& store, const UpdateState& state,
                      UpdateStateKeys keys);

// The log line of a save that failed, for the step that asked for it.
void LogSaveFailure(const char* step, const std::string& error);

}  // namespace orvex
