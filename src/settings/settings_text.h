#pragma once

#include <optional>
#include <string>

namespace orvex {

// A settings file as one text: read once, parsed in memory, and replaced whole.

// The file's bytes; nothing when it is missing or cannot be read.
std::optional<std::string> ReadSettingsText(const std::string& path);

// Replaces the file by `text` in one step that a crash cannot leave half done: the text is
// written whole to a temporary file of its own beside the file and flushed, then moved over the
// file, so the file holds the old text or the new one at every moment, never none. The file keeps
// its mode (POSIX). False when any step fails; the old file then stays as it was.
bool ReplaceSettingsText(const std::string& path, const std::string& text);

}  // namespace orvex
