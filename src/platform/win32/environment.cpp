#include <windows.h>

#include <vector>

#include "platform/environment.h"

namespace orvex::platform {

std::optional<std::string> EnvironmentVariable(const std::string& name) {
  std::vector<char> buffer(256);
  for (int attempt = 0; attempt < 4; ++attempt) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length =
        ::GetEnvironmentVariableA(name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < buffer.size()) return std::string(buffer.data(), length);
    // The value grew or did not fit: the length returned then counts its terminating NUL.
    if (length > 32767) return std::nullopt;
    buffer.resize(length + 1);
  }
  return std::nullopt;
}

}  // namespace orvex::platform
