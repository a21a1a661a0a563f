#pragma once

#include <string>

namespace orvex {

// The launcher's exit codes besides 0 (every orderly end), so a deployment script or a support
// desk tells a failure from success without reading the log.
inline constexpr int kExitSettingsRefused = 2;  // a setting that stops the launcher
inline constexpr int kExitJavaNotStarted = 3;   // the Java runtime is missing or will not start

// The box's text when the Java runtime at `java` would not start: it names the path looked for.
std::string JavaRuntimeFailureText(const std::string& java, bool exists);

}  // namespace orvex
