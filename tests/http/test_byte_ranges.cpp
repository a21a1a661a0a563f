#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/byte_ranges.h"
#include "net/memory_source.h"
#include "stream/stream.h"

namespace orvex {
namespace {

TEST(ByteRanges, RangeHeaderListsTheRangesInOrder) {
  const std::vector<ByteRange> ranges = {{0, 100}, {200, 1}, {1000, 24}};
  EXPECT_EQ(RangeHeaderValue(ranges), "bytes=0-99,200-200,1000-1023");
  const std::vector<ByteRange> one = {{5, 10}};
  EXPECT_EQ(RangeHeaderValue(one), "bytes=5-14");
  for (const std::vector<ByteRange>& bad : std::vector<std::vector<ByteRange>>{
           {}, {{0, 0}}, {{-1, 5}}, {{0, -5}}, {{INT64_MAX - 2, 5}}}) {
    EXPECT_THROW(RangeHeaderValue(bad), ENetHTTPRangeError);
  }
}

TEST(ByteRanges, ContentRangeIsReadStrictly) {
  struct Case {
    const char* value;
    bool ok;
    std::int64_t offset;
    std::int64_t length;
    std::int64_t complete;
  };
  const Case cases[] = {
      {"bytes 0-99/1000", true, 0, 100, 1000},
      {"  bytes 999-999/1000 ", true, 999, 1, 1000},
      {"BYTES 5-9/*", true, 5, 5, -1},
      {"bytes */1000", true, -1, -1, 1000},
      {"bytes 0-1000/1000", false, 0, 0, 0},
      {"bytes 10-9/1000", false, 0, 0, 0},
      {"bytes */*", false, 0, 0, 0},
      {"bytes -5/1000", false, 0, 0, 0},
      {"bytes 0-99", false, 0, 0, 0},
      {"bytes  0-99/1000", false, 0, 0, 0},
      {"bytes=0-99/1000", false, 0, 0, 0},
      {"items 0-99/1000", false, 0, 0, 0},
      {"bytes +0-99/1000", false, 0, 0, 0},
      {"bytes 0-99/1000x", false, 0, 0, 0},
      {"bytes 0-9999999999999999999/99999999999999999999", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    if (!c.ok) {
      EXPECT_THROW(ParseContentRange(c.value), ENetHTTPRangeError);
      continue;
    }
    const ContentRange parsed = ParseContentRange(c.value);
    EXPECT_EQ(parsed.completeLength, c.complete);
    if (c.offset < 0) {
      EXPECT_FALSE(parsed.range.has_value());
    } else {
      ASSERT_TRUE(parsed.range.has_value());
      EXPECT_EQ(*parsed.range, (ByteRange{c.offset, c.length}));
    }
  }
}

TEST(ByteRanges, BoundaryComesFromTheContentType) {
  EXPECT_EQ(MultipartBoundary("multipart/byteranges; boundary=3d6b6a416f9b5"), "3d6b6a416f9b5");
  EXPECT_EQ(MultipartBoundary("Multipart/ByteRanges;charset=x; BOUNDARY=\"a b:c\""), "a b:c");
  for (const char* bad : {"multipart/mixed; boundary=x", "multipart/byteranges",
                          "multipart/byteranges; boundary=", "multipart/byteranges; boundary=a\"b",
                          "text/plain", "multipart/byteranges; boundary=\"ends with \""}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(MultipartBoundary(bad), ENetHTTPRangeError);
  }
  EXPECT_THROW(MultipartBoundary("multipart/byteranges; boundary=" + std::string(71, 'x')),
               ENetHTTPRangeError);
}

std::string Part(const std::string& boundary, const std::string& range, const std::string& data) {
  return "--" + boundary + "\r\nContent-Type: application/java-archive\r\nContent-Range: " + range +
         "\r\n\r\n" + data + "\r\n";
}

struct Read {
  std::vector<ByteRange> ranges;
  std::vector<std::string> bodies;
};

Read ReadAll(const std::string& body, std::size_t slice, std::int64_t complete = 1000) {
  TNetMemorySource source(body, slice);
  TByteRangesReader reader(source, "XYZ", complete);
  Read read;
  while (const auto range = reader.NextPart()) {
    TMemoryStream part;
    reader.ReadPartBody(part);
    read.ranges.push_back(*range);
    read.bodies.push_back(part.Text());
  }
  return read;
}

TEST(ByteRanges, MultipartPartsAreReadWhateverTheSlices) {
  // A data part may hold CRLF and text that looks like a delimiter: only its length counts.
  const std::string data1 = "0123456789";
  const std::string data2 = "ab\r\n--XYZ\r\ncd";
  const std::string body = "preamble line\r\n" + Part("XYZ", "bytes 0-9/1000", data1) +
                           Part("XYZ", "bytes 500-512/1000", data2) + "--XYZ--\r\nepilogue";
  for (std::size_t slice : {std::size_t{1}, std::size_t{3}, std::size_t{65536}}) {
    SCOPED_TRACE(slice);
    const Read read = ReadAll(body, slice);
    EXPECT_EQ(read.ranges, (std::vector<ByteRange>{{0, 10}, {500, 13}}));
    EXPECT_EQ(read.bodies, (std::vector<std::string>{data1, data2}));
  }
}

TEST(ByteRanges, BrokenMultipartBodiesFail) {
  const std::string good = Part("XYZ", "bytes 0-9/1000", "0123456789");
  struct Case {
    const char* name;
    std::string body;
  };
  const Case cases[] = {
      {"ends_in_a_part", "--XYZ\r\nContent-Range: bytes 0-9/1000\r\n\r\n01234"},
      {"ends_before_the_close", good},
      {"part_longer_than_its_range", Part("XYZ", "bytes 0-9/1000", "0123456789X") + "--XYZ--"},
      {"no_content_range", "--XYZ\r\nContent-Type: x\r\n\r\n0123456789\r\n--XYZ--"},
      {"unsatisfied_range", Part("XYZ", "bytes */1000", "") + "--XYZ--"},
      {"two_content_ranges",
       "--XYZ\r\nContent-Range: bytes 0-0/1000\r\nContent-Range: bytes "
       "0-0/1000\r\n\r\n0\r\n--XYZ--"},
      {"another_file_size", Part("XYZ", "bytes 0-9/2000", "0123456789") + "--XYZ--"},
      {"other_boundary", good + "--ABC--"},
      {"no_parts", "--XYZ--\r\n"},
      {"endless_line", std::string(5000, 'x')},
      {"delimiter_inside_a_line", "junk--XYZ\r\n" + good.substr(7)},
      {"many_preamble_lines",
       [] {
         std::string lines;
         for (int i = 0; i < 100; ++i) lines += "line\r\n";
         return lines;
       }()},
      {"many_part_header_lines",
       [] {
         std::string head = "--XYZ\r\n";
         for (int i = 0; i < 100; ++i) head += "X-Filler: 1\r\n";
         return head + "Content-Range: bytes 0-0/1000\r\n\r\n0\r\n--XYZ--";
       }()},
      {"header_without_colon", "--XYZ\r\nnonsense\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(ReadAll(c.body, 7), ENetHTTPRangeError);
  }
}

TEST(ByteRanges, PartsAreCapped) {
  std::string body;
  for (int i = 0; i <= TByteRangesReader::kMaxParts; ++i)
    body += Part("XYZ", "bytes 0-0/1000", "x");
  body += "--XYZ--";
  EXPECT_THROW(ReadAll(body, 65536), ENetHTTPRangeError);
}

}  // namespace
}  // namespace orvex
