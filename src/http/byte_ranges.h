#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "net/byte_source.h"
#include "net/exceptions.h"

namespace orvex {

class TStream;

// A range request or reply that breaks the rules below raises this, with a text that names what
// was wrong ("Bad Content-Range: ...", "Bad multipart reply: ...").
ORVEX_EXCEPTION_CLASS(ENetHTTPRangeError, ENetException);

// `length` bytes of a file from `offset` on.
struct ByteRange {
  std::int64_t offset = 0;
  std::int64_t length = 0;
  std::int64_t End() const { return offset + length; }
  bool operator==(const ByteRange&) const = default;
};

// The value of a `Range` header asking for the ranges in their order: "bytes=0-99,200-299".
// Every range must have a length of at least 1 and lie in 0 .. 2^62; ENetHTTPRangeError otherwise,
// and for an empty list.
std::string RangeHeaderValue(std::span<const ByteRange> ranges);

// A `Content-Range` value: "bytes a-b/n" (a range of a file of n bytes, n may be "*"), or
// "bytes */n" (the answer to a range the file does not hold).
struct ContentRange {
  // Empty for "bytes */n".
  std::optional<ByteRange> range;
  // -1 for "*".
  std::int64_t completeLength = -1;
};

// Strict: the unit "bytes", one blank, decimal digits only (at most 18 of them), a <= b, and b < n
// when n is known; blanks around the value are allowed, nothing else.
ContentRange ParseContentRange(std::string_view value);

// The boundary of a `multipart/byteranges` Content-Type (quoted or not, 1 to 70 characters, as
// MIME allows); ENetHTTPRangeError for any other type or a missing or malformed boundary.
std::string MultipartBoundary(std::string_view contentType);

// Reads a multipart/byteranges body part by part from a byte source: a bounded preamble, then for
// each part its header lines (each part must carry a Content-Range with a range, and that range
// must lie inside `completeLength` when it is known) and exactly the range's bytes, then the
// close delimiter. Lines, header lines per part, parts and the preamble are capped; a body that
// ends early or breaks the framing raises ENetHTTPRangeError.
class TByteRangesReader {
 public:
  static constexpr int kMaxLineLength = 1024;
  static constexpr int kMaxPartHeaderLines = 16;
  static constexpr int kMaxPreambleLines = 16;
  static constexpr int kMaxParts = 4096;

  TByteRangesReader(TNetByteSource& source, std::string boundary, std::int64_t completeLength = -1);

  // The next part's range, having read its head; empty once the close delimiter was read.
  std::optional<ByteRange> NextPart();
  // Writes the current part's bytes to `target` (all of them, once, after NextPart).
  void ReadPartBody(TStream& target);

 private:
  std::string ReadLine();
  bool Fill();

  TNetByteSource& source_;
  std::string boundary_;
  std::int64_t completeLength_;
  int parts_ = 0;
  bool started_ = false;
  bool finished_ = false;
  std::optional<ByteRange> current_;
  bool bodyRead_ = true;
};

}  // namespace orvex
