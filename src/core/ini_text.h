#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// INI text by the private-profile rules: section and key names compare without case and with
// their blanks trimmed, values lose surrounding blanks and one pair of matching quotes (" or '),
// lines whose first non-blank character is ';' are comments, a line without '=' sets nothing,
// and the first of repeated sections or keys wins. Lines end in LF or CR LF. A UTF-8 byte-order
// mark at the start of the text is skipped (and kept by SetIniValue).
namespace orvex {

// The value of `key` in `section`, or nothing when either is missing.
std::optional<std::string> FindIniValue(std::string_view text, std::string_view section,
                                        std::string_view key);

// A line that means something by the rules above: a section head (its trimmed name) or a key
// and its value as a read returns it. Comments, blank lines and lines without '=' are left out.
struct IniLine {
  enum class Kind { kSection, kEntry };
  Kind kind;
  std::string section;  // kSection: the name
  std::string key;      // kEntry
  std::string value;    // kEntry
};
// Every such line in the order it stands, repeated ones too (what a reader makes of the text,
// for telling which lines do not take).
std::vector<IniLine> ListIniLines(std::string_view text);

// The text with `key` in `section` set to `value`: the key's line is replaced in place, a
// missing key is added at the end of its section, a missing section at the end of the text.
// Every other line stays as it was. Nothing when a name or the value holds a line break, or a
// name would not read back (empty, or holding '=' or ']').
std::optional<std::string> SetIniValue(std::string_view text, std::string_view section,
                                       std::string_view key, std::string_view value);

}  // namespace orvex
