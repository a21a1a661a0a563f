/*
 * The two version rules, kept free of state: whether the published version is fetched, and which
 * jar the launcher starts. Every version comes in as an argument.
 */
#include "updater/update_rule.h"

namespace orvex {

UpdateDecision DecideUpdate(std::int32_t remote, std::int32_t local, std::int32_t installed,
                            std::int32_t failed) {
  // Example: remote 7, local 6 and installed 5 downloads, unless failed is also 7.
  if (remote == -1 || remote <= local || remote <= installed) return UpdateDecision::kNone;
  return remote == failed ? UpdateDecision::kRolledBackOnce : UpdateDecision::kDownload;
}

bool UseDataDirJar(std::int32_t recorded, std::int32_t installed, std::int32_t unsignedRemote,
                   bool jarExists) {
  if (!jarExists || recorded <= installed) return false;
  // Recorded 7 over installed 5 with an unsigned manifest of 5 starts the installation's jar.
  return unsignedRemote == -1 || unsignedRemote > installed;
}

}  // namespace orvex
