/*
 * Keeps a header block as raw lines and reads or rewrites it by name. A line that starts with a
 * blank or TAB belongs to the line above it. Name lookups skip such lines, ValueOf joins them into
 * one value, and SetValue drops them together with their head line. SetValue refolds each new
 * value with FoldLine at the list's fold length, so one header may take up several stored lines.
 */
#include "http/header_list.h"

#include "core/text.h"

namespace orvex {

bool TNetHeaderList::IsContinuation(const std::string& line) {
  return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

std::string TNetHeaderList::NameOf(std::size_t index) const {
  const std::string& line = lines_[index];
  auto colon = line.find(':');
  return colon == std::string::npos ? std::string() : line.substr(0, colon);
}

std::string TNetHeaderList::ValueOf(std::size_t index) const {
  const std::string& line = lines_[index];
  auto colon = line.find(':');
  std::string value = colon == std::string::npos ? line : line.substr(colon + 1);
  // Each continuation is trimmed and joined to the value so far with one blank.
  for (std::size_t next = index + 1; next < lines_.size() && IsContinuation(lines_[next]); ++next) {
    value = Trim(value) + " " + Trim(lines_[next]);
  }
  return Trim(value);
}

int TNetHeaderList::IndexOfName(std::string_view name) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    // Continuation lines are skipped, so a colon inside a folded value is never read as the end of
    // a name.
    if (IsContinuation(lines_[i])) continue;
    if (SameText(NameOf(i), name)) return static_cast<int>(i);
  }
  return -1;
}

std::string TNetHeaderList::Value(std::string_view name) const {
  int index = IndexOfName(name);
  return index < 0 ? std::string() : ValueOf(static_cast<std::size_t>(index));
}

void TNetHeaderList::RemoveContinuations(std::size_t index) {
  std::size_t end = index + 1;
  while (end < lines_.size() && IsContinuation(lines_[end])) ++end;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index + 1),
               lines_.begin() + static_cast<std::ptrdiff_t>(end));
}

void TNetHeaderList::SetValue(std::string_view name, std::string_view value) {
  int found = IndexOfName(name);
  if (value.empty()) {
    if (found >= 0) {
      // Continuations are removed first, while found still points at their head line. Erasing the
      // head first would shift the first continuation onto found and leave it behind.
      RemoveContinuations(static_cast<std::size_t>(found));
      lines_.erase(lines_.begin() + found);
    }
    return;
  }
  std::size_t index;
  if (found < 0) {
    lines_.emplace_back();
    index = lines_.size() - 1;
  } else {
    index = static_cast<std::size_t>(found);
    // The old folded tail is dropped before the new pieces are inserted after the head.
    RemoveContinuations(index);
  }
  std::string line = std::string(name) + ": " + std::string(value);
  auto pieces = FoldLine(line, foldLength_);
  lines_[index] = pieces.front();
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index + 1), pieces.begin() + 1,
                pieces.end());
}

void TNetHeaderList::ExtractValues(std::string_view name, std::vector<std::string>& values) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (IsContinuation(lines_[i])) continue;
    if (SameText(NameOf(i), name)) values.push_back(ValueOf(i));
  }
}

std::vector<std::string> TNetHeaderList::FoldLine(std::string_view line, int width) {
  std::vector<std::string> pieces;
  std::string rest(line);
  const std::size_t limit = width > 0 ? static_cast<std::size_t>(width) : rest.size();
  while (rest.size() > limit) {
    // The last blank, TAB or comma outside double quotes that keeps the piece within the width.
    std::size_t breakAt = std::string::npos;
    bool quoted = false;
    // Starting at 1 keeps the first piece from being empty, and stopping before limit keeps each
    // piece within the width. Example: width 10 and "Name: aaaa bbbb" break at the blank after the
    // colon, giving "Name:" and " aaaa bbbb".
    for (std::size_t i = 1; i < rest.size() && i < limit; ++i) {
      char c = rest[i];
      if (c == '"') quoted = !quoted;
      if (!quoted && (c == ' ' || c == '\t' || c == ',')) breakAt = i;
    }
    if (breakAt == std::string::npos) break;  // no break point: the line is not broken
    pieces.push_back(TrimRight(rest.substr(0, breakAt + 1)));
    // The leading blank makes each later piece a continuation line.
    rest = " " + TrimLeft(rest.substr(breakAt + 1));
  }
  pieces.push_back(TrimRight(rest));
  return pieces;
}

std::int64_t AnnouncedContentLength(const TNetHeaderList& headers) {
  std::string text = headers.Value("Content-Length");
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return -1;
  text = text.substr(first, text.find_last_not_of(" \t") + 1 - first);
  if (text.find_first_not_of("0123456789") != std::string::npos) return -1;
  const auto digits = text.find_first_not_of('0');
  if (digits == std::string::npos) return 0;
  // Leading zeros are stripped first, so "0042" gives 42 and "000" gives 0. Any 18 significant
  // digits or fewer fit in stoll.
  if (text.size() - digits > 18) return INT64_MAX;
  return std::stoll(text.substr(digits));
}

}  // namespace orvex
