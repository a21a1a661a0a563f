#pragma once

#include <optional>
#include <string>
#include <vector>

// The administrator's policy for the launcher, set once for every user of a machine. Windows: the
// values of a key under HKEY_LOCAL_MACHINE (group policy writes them there). POSIX: key=value
// lines of a properties file (the INI rules of core/ini_text.h; section heads are ignored).
namespace orvex::platform {

// A policy value as the source holds it. `text` is nothing when the value is of a kind that has
// no text (Windows: neither a string nor a DWORD, which reads as its decimal text).
struct PolicyValue {
  std::string name;
  std::optional<std::string> text;
};

// What a policy source may hold: more values, or longer ones, are not read.
inline constexpr std::size_t kMaxPolicyValues = 64;
inline constexpr std::size_t kMaxPolicyText = 4096;
inline constexpr std::size_t kMaxPolicyFileSize = 64 * 1024;

// Windows: "SOFTWARE\Policies\Tramelo\Orvex IP" (under HKEY_LOCAL_MACHINE).
// POSIX: "/etc/orvex-launcher/policy.properties".
std::string DefaultPolicySource();

// The values of the source in the order it gives them; nothing when the source does not exist
// or cannot be read (a file larger than kMaxPolicyFileSize is not read).
std::optional<std::vector<PolicyValue>> ReadPolicyValues(const std::string& source);

}  // namespace orvex::platform
