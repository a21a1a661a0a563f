#pragma once

#include <optional>
#include <string>

namespace orvex::platform {

// The value of the process's environment variable `name`; nothing when it is not set.
std::optional<std::string> EnvironmentVariable(const std::string& name);

}  // namespace orvex::platform
