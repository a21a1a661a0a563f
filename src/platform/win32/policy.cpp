#include "platform/policy.h"

#include <windows.h>

namespace orvex::platform {

std::string DefaultPolicySource() {
  return "SOFTWARE\\Policies\\Tramelo\\Orvex IP";
}

std::optional<std::vector<PolicyValue>> ReadPolicyValues(const std::string& source) {
  HKEY key = nullptr;
  // The 64-bit view, where group policy writes for a 64-bit program.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, source.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                    &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<PolicyValue> values;
  for (DWORD index = 0; index < 4 * kMaxPolicyValues && values.size() < kMaxPolicyValues; ++index) {
    char name[256];
    DWORD nameLength = sizeof name;
    DWORD type = 0;
    DWORD dataLength = 0;
    // The name, the kind and the size first; a name too long for a setting ends nothing.
    const LONG result =
        RegEnumValueA(key, index, name, &nameLength, nullptr, &type, nullptr, &dataLength);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS) continue;
    PolicyValue value{std::string(name, nameLength), std::nullopt};
    BYTE data[kMaxPolicyText + 2] = {};
    DWORD length = sizeof data;
    const bool read = dataLength <= sizeof data &&
                      RegQueryValueExA(key, name, nullptr, &type, data, &length) == ERROR_SUCCESS;
    if (read && (type == REG_SZ || type == REG_EXPAND_SZ)) {
      std::string text(reinterpret_cast<const char*>(data), length);
      // Stored with its terminating NUL, or not: either way the text ends at the first one.
      text = text.substr(0, text.find('\0'));
      value.text = text.substr(0, kMaxPolicyText);
    } else if (read && type == REG_DWORD && length == sizeof(DWORD)) {
      DWORD number = 0;
      memcpy(&number, data, sizeof number);
      value.text = std::to_string(number);
    }
    values.push_back(std::move(value));
  }
  RegCloseKey(key);
  return values;
}

}  // namespace orvex::platform
