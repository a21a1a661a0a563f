#pragma once

#include <optional>
#include <string>

namespace orvex {

// A settings file as one text: read once, parsed in memory, and replaced whole.

// The file's bytes; nothing when it is missing or cannot be read. A replacement cut short
// between dropping the old file and naming the new one (ReplaceSettingsText) leaves the new text
// beside it, flushed: that text is the file then.
std::optional<std::string> ReadSettingsText(const std::string& path);

// Replaces the file by `text` in one step that a crash cannot leave half done: the new text is
// written whole beside the file as path + ".new" and flushed, and only then takes the file's
// name. False when any step fails; the old file then stays as it was.
bool ReplaceSettingsText(const std::string& path, const std::string& text);

}  // namespace orvex
