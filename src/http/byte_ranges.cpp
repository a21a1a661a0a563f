/*
 * Builds Range header values, parses Content-Range values and multipart/byteranges Content-Types,
 * and reads a multipart/byteranges body through TByteRangesReader. Every failure throws
 * ENetHTTPRangeError, so a caller gets either a checked value or an exception. The reader takes
 * lines and bytes from the source's input buffer. NextPart consumes a delimiter and a part's head,
 * then ReadPartBody consumes exactly that part's bytes. The two calls must alternate, and
 * started_, bodyRead_ and finished_ enforce this. Numbers are held to 18 digits and offsets to
 * 2^62, so no sum overflows 64 bits.
 */
#include "http/byte_ranges.h"

#include <algorithm>
#include <string>

#include "stream/stream.h"

namespace orvex {

namespace {

// 2^62: no file the launcher fetches comes near it, and sums of two such values cannot overflow.
constexpr std::int64_t kMaxOffset = std::int64_t{1} << 62;
// Eighteen digits reach at most 10^18 - 1, which is below both 2^62 and the int64 limit, so
// Number's value * 10 + digit cannot overflow.
constexpr std::size_t kMaxDigits = 18;
// MIME limits a boundary to 70 characters.
constexpr std::size_t kMaxBoundary = 70;

[[noreturn]] void BadContentRange(std::string_view value) {
  throw ENetHTTPRangeError("Bad Content-Range: " + std::string(value.substr(0, 200)));
}

[[noreturn]] void BadMultipart(const std::string& reason) {
  throw ENetHTTPRangeError("Bad multipart reply: " + reason);
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

// Decimal digits only, at most kMaxDigits of them; -1 for anything else.
std::int64_t Number(std::string_view text) {
  if (text.empty() || text.size() > kMaxDigits) return -1;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// MIME's boundary characters: letters, digits and '()+_,-./:=? and the blank (not last).
bool IsBoundaryChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("'()+_,-./:=? ").find(c) != std::string_view::npos;
}

}  // namespace

std::string RangeHeaderValue(std::span<const ByteRange> ranges) {
  if (ranges.empty()) throw ENetHTTPRangeError("Bad Range: no range");
  std::string value = "bytes=";
  for (const ByteRange& range : ranges) {
    // Comparing length with kMaxOffset - offset keeps End() at or below 2^62 without ever
    // computing an overflowing sum. Example: offset 200 and length 100 give "200-299", because the
    // last byte is End() - 1.
    if (range.offset < 0 || range.length < 1 || range.offset > kMaxOffset ||
        range.length > kMaxOffset - range.offset) {
      throw ENetHTTPRangeError("Bad Range: " + std::to_string(range.offset) + "+" +
                               std::to_string(range.length));
    }
    if (value.size() > 6) value += ',';
    value += std::to_string(range.offset) + "-" + std::to_string(range.End() - 1);
  }
  return value;
}

ContentRange ParseContentRange(std::string_view value) {
  const std::string_view text = Trim(value);
  // The size test makes sure text[5] exists. The unit matches without regard to case but must be
  // followed by exactly one blank.
  if (text.size() < 6 || !EqualsNoCase(text.substr(0, 5), "bytes") || text[5] != ' ') {
    BadContentRange(value);
  }
  const std::string_view rest = text.substr(6);
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) BadContentRange(value);
  const std::string_view positions = rest.substr(0, slash);
  const std::string_view complete = rest.substr(slash + 1);
  ContentRange result;
  if (complete != "*") {
    result.completeLength = Number(complete);
    if (result.completeLength < 0) BadContentRange(value);
  }
  if (positions == "*") {
    // "bytes */*" says nothing at all.
    if (result.completeLength < 0) BadContentRange(value);
    return result;
  }
  const std::size_t dash = positions.find('-');
  if (dash == std::string_view::npos) BadContentRange(value);
  const std::int64_t first = Number(positions.substr(0, dash));
  const std::int64_t last = Number(positions.substr(dash + 1));
  // Requiring first >= 0 and last >= first also rules out last being -1. Example: "bytes
  // 0-99/1000" gives offset 0 and length 100, while "bytes 0-1000/1000" fails at the next check.
  if (first < 0 || last < first) BadContentRange(value);
  if (result.completeLength >= 0 && last >= result.completeLength) BadContentRange(value);
  result.range = ByteRange{first, last - first + 1};
  return result;
}

std::string MultipartBoundary(std::string_view contentType) {
  const std::size_t semicolon = contentType.find(';');
  if (!EqualsNoCase(Trim(contentType.substr(0, semicolon)), "multipart/byteranges")) {
    throw ENetHTTPRangeError("Bad multipart reply: not multipart/byteranges");
  }
  std::string_view params =
      semicolon == std::string_view::npos ? std::string_view() : contentType.substr(semicolon + 1);
  while (!params.empty()) {
    const std::size_t end = params.find(';');
    std::string_view param = Trim(params.substr(0, end));
    params = end == std::string_view::npos ? std::string_view() : params.substr(end + 1);
    const std::size_t equals = param.find('=');
    if (equals == std::string_view::npos) continue;
    if (!EqualsNoCase(Trim(param.substr(0, equals)), "boundary")) continue;
    std::string_view boundary = Trim(param.substr(equals + 1));
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') {
      boundary = boundary.substr(1, boundary.size() - 2);
    }
    if (boundary.empty() || boundary.size() > kMaxBoundary || boundary.back() == ' ' ||
        !std::all_of(boundary.begin(), boundary.end(), IsBoundaryChar)) {
      BadMultipart("malformed boundary");
    }
    return std::string(boundary);
  }
  BadMultipart("no boundary");
}

TByteRangesReader::TByteRangesReader(TNetByteSource& source, std::string boundary,
                                     std::int64_t completeLength)
    : source_(source), boundary_(std::move(boundary)), completeLength_(completeLength) {
  if (boundary_.empty()) BadMultipart("no boundary");
}

bool TByteRangesReader::Fill() {
  // Only a positive count from the source counts as progress; zero or less is taken as the end of
  // the body.
  return source_.Fill() > 0;
}

std::string TByteRangesReader::ReadLine() {
  TNetBuffer& input = source_.Input();
  int searched = 0;
  for (;;) {
    // The search resumes one byte before the old end of the buffer, so a CR that arrived last can
    // still pair with an LF from the next fill.
    const int at = input.IndexOf(std::string_view("\r\n"), std::max(0, searched - 1));
    if (at >= 0) {
      if (at > kMaxLineLength) BadMultipart("a line is too long");
      std::string line = input.ExtractString(at);
      input.Remove(2);
      return line;
    }
    // When no CRLF is found, the buffer may grow only to kMaxLineLength before the line is
    // refused, which bounds memory for a reply without line ends.
    if (input.Size() > kMaxLineLength) BadMultipart("a line is too long");
    searched = input.Size();
    if (!Fill()) BadMultipart("the body ends early");
  }
}

std::optional<ByteRange> TByteRangesReader::NextPart() {
  // bodyRead_ starts true, so the first call may proceed. After a part's head it stays false until
  // ReadPartBody has taken that part's bytes.
  if (finished_) return std::nullopt;
  if (!bodyRead_) BadMultipart("a part was not read");
  const std::string delimiter = "--" + boundary_;
  if (!started_) {
    // The preamble before the first delimiter is skipped, within a few lines.
    int lines = 0;
    for (;;) {
      const std::string line = ReadLine();
      if (line == delimiter || line == delimiter + "--") {
        // A close delimiter before any part means the reply holds no ranges.
        if (line != delimiter) BadMultipart("no parts");
        break;
      }
      if (++lines > kMaxPreambleLines) BadMultipart("the preamble is too long");
    }
    started_ = true;
  } else {
    // The part's data is followed by CRLF and the delimiter, then CRLF or "--" at the end.
    if (!ReadLine().empty()) BadMultipart("a part holds more than its range");
    // After the empty line that ends the part's data, the next line must be either the delimiter
    // or the close delimiter.
    const std::string line = ReadLine();
    if (line == delimiter + "--") {
      finished_ = true;
      return std::nullopt;
    }
    if (line != delimiter) BadMultipart("a delimiter is missing");
  }
  // parts_ counts every part head that is begun, so at most kMaxParts ranges are read.
  if (++parts_ > kMaxParts) BadMultipart("too many parts");
  std::optional<ByteRange> range;
  for (int lines = 0;; ++lines) {
    const std::string line = ReadLine();
    if (line.empty()) break;
    if (lines >= kMaxPartHeaderLines) BadMultipart("a part's head is too long");
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) BadMultipart("a part's header line has no colon");
    // Other headers, such as a part's Content-Type, are skipped but still count toward the header
    // line cap.
    if (!EqualsNoCase(Trim(std::string_view(line).substr(0, colon)), "Content-Range")) continue;
    if (range) BadMultipart("a part has two Content-Range lines");
    const ContentRange parsed = ParseContentRange(std::string_view(line).substr(colon + 1));
    if (!parsed.range) BadMultipart("a part has no range");
    // A part with "*" as its length gives -1, so it also fails here when the length is known.
    // Example: with completeLength_ 1000, a part of "bytes 0-99/2000" is refused.
    if (completeLength_ >= 0 && parsed.completeLength != completeLength_) {
      BadMultipart("a part belongs to a file of another size");
    }
    range = parsed.range;
  }
  if (!range) BadMultipart("a part has no Content-Range");
  current_ = range;
  // Marks the body as unread, so another call to NextPart fails until ReadPartBody runs.
  bodyRead_ = false;
  return range;
}

void TByteRangesReader::ReadPartBody(TStream& target) {
  if (!current_ || bodyRead_) BadMultipart("no part to read");
  TNetBuffer& input = source_.Input();
  std::int64_t left = current_->length;
  while (left > 0) {
    if (input.Size() == 0 && !Fill()) BadMultipart("the body ends early");
    // count is at most the buffer's size, which is an int, so the cast cannot truncate.
    const int count = static_cast<int>(std::min<std::int64_t>(left, input.Size()));
    input.ExtractToStream(target, count);
    left -= count;
  }
  bodyRead_ = true;
}

}  // namespace orvex
