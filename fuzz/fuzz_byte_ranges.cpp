// The multipart/byteranges reader and the Content-Range parser on arbitrary bytes: they raise
// ENetHTTPRangeError or hand out parts whose bytes are exactly their ranges' lengths.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/byte_ranges.h"
#include "net/memory_source.h"
#include "stream/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvex;
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The first line is a Content-Range value to parse alone; the rest is a body with boundary "B".
  const std::size_t newline = input.find('\n');
  const std::string_view first = std::string_view(input).substr(0, newline);
  try {
    const ContentRange parsed = ParseContentRange(first);
    if (parsed.range && (parsed.range->offset < 0 || parsed.range->length < 1)) __builtin_trap();
    if (parsed.range && parsed.completeLength >= 0 && parsed.range->End() > parsed.completeLength) {
      __builtin_trap();
    }
  } catch (const ENetHTTPRangeError&) {
  }
  const std::string body = newline == std::string::npos ? std::string() : input.substr(newline + 1);
  TNetMemorySource source(body, 7);
  TByteRangesReader reader(source, "B", 1000);
  try {
    while (const auto range = reader.NextPart()) {
      if (range->End() > 1000) __builtin_trap();
      TMemoryStream part;
      reader.ReadPartBody(part);
      if (part.Size() != range->length) __builtin_trap();
    }
  } catch (const ENetHTTPRangeError&) {
  }
  return 0;
}
