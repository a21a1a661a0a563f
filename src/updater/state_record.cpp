/*
 * Turns a store save into a returned error text instead of an exception, and writes the log line
 * for a save that failed.
 */
#include "updater/state_record.h"

#include "core/exception.h"
#include "log/launcher_log.h"

namespace orvex {

std::string SaveState(const TUpdateStateStore& store, const UpdateState& state,
                      UpdateStateKeys keys) {
  try {
    store.Save(state, keys);
    return {};
  } catch (...) {
    return CurrentExceptionText();
  }
}

void LogSaveFailure(const char* step, const std::string& error) {
  Log().Write("failure", {Field("step", step), Field("error", error)});
}

}  // namespace orvex
