/*
 * Carries the differential download's range requests. TUpdateFetch::Ranges sets Range and If-Range
 * on the shared HTTP client, runs one GET, checks the reply head before the body is taken, and
 * clears both headers again. TRangeFetch::Request builds on it: it counts requests, bounds the
 * body and checks each head. FetchEnd uses Request for the file's end and, when needed, the rest
 * of the central directory. Fetch serves ranges in the order given to Expect, asking for the next
 * ones together and holding them by offset, and it stops batching once a server answers several
 * ranges with one part.
 */
#include "updater/range_fetch.h"

#include <algorithm>
#include <utility>

#include "http/http_exception.h"
#include "http/net_http.h"
#include "net/memory_source.h"
#include "stream/stream.h"
#include "updater/update_fetch.h"

namespace orvex {

void TUpdateFetch::Ranges(const std::string& url, const std::string& ranges,
                          const std::string& ifRange, std::int64_t maxBody, TStream& target,
                          const std::function<void(const RangeReplyHead&)>& checkHead) {
  // Ranges may come from a cache like the whole jar: the digest of the assembled file decides.
  client_.Request().CacheControl.clear();
  // Both headers stay on the shared client's request, so they are cleared after the GET whether it
  // returns or raises, and a later request does not carry them.
  client_.Request().Range = ranges;
  client_.Request().CustomHeaders.SetValue("If-Range", ifRange);
  TNetHTTPRequestOptions options = DownloadOptions(maxBody, -1);
  options.MaxBodySize = maxBody;
  options.Stop = stop_;
  // The default announced-length check is kept and runs after the head check, so both apply before
  // the body.
  const auto announced = std::move(options.CheckAnnouncedLength);
  TNetHTTP& client = client_;
  // The headers are read when the length is announced, so the head is checked before any body byte
  // reaches the target.
  options.CheckAnnouncedLength = [&client, &checkHead, announced](std::int64_t length) {
    const TNetHeaderList& headers = client.Response().RawHeaders;
    RangeReplyHead head;
    head.code = client.ResponseCode();
    head.contentRange = headers.Value("Content-Range");
    head.contentType = headers.Value("Content-Type");
    head.etag = headers.Value("ETag");
    head.lastModified = headers.Value("Last-Modified");
    checkHead(head);
    announced(length);
  };
  try {
    client_.Get(url, target, options);
  } catch (...) {
    client_.Request().Range.clear();
    client_.Request().CustomHeaders.SetValue("If-Range", "");
    throw;
  }
  client_.Request().Range.clear();
  client_.Request().CustomHeaders.SetValue("If-Range", "");
}

namespace {

[[noreturn]] void Fail(const std::string& reason) {
  throw ERangeFetchError("The differential download failed: " + reason);
}

std::string AskedText(const std::vector<ByteRange>& ranges, bool suffix) {
  // A suffix asks for the last n bytes: a 4096-byte tail becomes "-4096", and the client adds
  // "bytes=".
  if (suffix) return "-" + std::to_string(ranges.front().length);
  // The client writes "bytes=" itself.
  return RangeHeaderValue(ranges).substr(6);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // Only ASCII A-Z are folded, by adding 32. The prefixes passed in are lowercase, so
    // "Multipart/ByteRanges" and "W/" match.
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

TRangeFetch::TRangeFetch(TUpdateFetch& fetch, std::string url, std::int64_t size,
                         const RangeFetchLimits& limits)
    : fetch_(fetch), url_(std::move(url)), size_(size), limits_(limits) {}

TRangeFetch::Reply TRangeFetch::Request(const std::vector<ByteRange>& ranges, bool suffix,
                                        TStream& target) {
  // Checked before counting, so exactly maxRequests requests can be made, the end's included.
  if (requests_ >= limits_.maxRequests) Fail("too many range requests");
  ++requests_;
  std::int64_t asked = 0;
  for (const ByteRange& range : ranges) asked += range.length;
  // A single range comes back as it is; several may come with a delimiter and head each.
  const std::int64_t maxBody =
      ranges.size() == 1 ? asked
                         : asked + limits_.replyOverhead +
                               limits_.partOverhead * static_cast<std::int64_t>(ranges.size());
  // requests_ has just been incremented, so only the first request, the end's, fixes the validator
  // and ETag.
  const bool first = requests_ == 1;
  Reply reply;
  // The body's length is the change in the target's position, since the target may already hold
  // bytes.
  const std::int64_t start = target.Position();
  fetch_.Ranges(
      url_, AskedText(ranges, suffix), validator_, maxBody, target,
      [&](const RangeReplyHead& head) {
        if (head.code != 206) {
          Fail("the server answered " + std::to_string(head.code) + " to a range request");
        }
        // Compared only when both the first reply and this one carry an ETag.
        if (!etag_.empty() && !head.etag.empty() && head.etag != etag_) {
          Fail("the jar changed on the server");
        }
        if (StartsWithNoCase(head.contentType, "multipart/byteranges")) {
          if (ranges.size() == 1) Fail("a multipart reply to a single range");
          reply.boundary = MultipartBoundary(head.contentType);
          // The parts of a multipart reply are checked after the body is read, in FetchBatch.
          return;
        }
        const ContentRange part = ParseContentRange(head.contentRange);
        if (part.completeLength != size_) {
          Fail("the server's jar has " + std::to_string(part.completeLength) + " bytes, not " +
               std::to_string(size_));
        }
        // Only the first range asked is compared, so a one-part reply to several ranges passes
        // here and FetchBatch handles it.
        if (!part.range || *part.range != ranges.front()) {
          Fail("a range not asked: " + head.contentRange);
        }
        reply.part = part.range;
        if (first) {
          // If-Range takes a strong validator only: a weak ETag cannot stand for the
          // bytes, so the date is sent instead.
          if (!head.etag.empty() && !StartsWithNoCase(head.etag, "w/")) {
            etag_ = head.etag;
            validator_ = head.etag;
          } else {
            validator_ = head.lastModified;
          }
        }
      });
  const std::int64_t received = target.Position() - start;
  if (reply.part) {
    if (received != reply.part->length) Fail("a range came short");
    fetched_ += received;
  } else if (reply.boundary.empty()) {
    Fail("the server answered without a range");
  }
  return reply;
}

RemoteZipEnd TRangeFetch::FetchEnd() {
  if (size_ <= 0) Fail("the manifest names no size");
  // A jar shorter than the tail is asked for whole: for 3000 bytes, offset 0 and length 3000.
  const std::int64_t tailLength = std::min(size_, limits_.tailSize);
  TMemoryStream tail;
  Request({{size_ - tailLength, tailLength}}, true, tail);
  RemoteZipEnd end;
  end.offset = size_ - tailLength;
  end.bytes = tail.Bytes();
  const ZipEnd records = ReadZipEnd(end.bytes, size_);
  if (records.directoryOffset < end.offset) {
    // The directory starts before the tail: the rest of it, bounded as the directory is.
    const std::int64_t missing = end.offset - records.directoryOffset;
    if (missing > kZipMaxDirectorySize) Fail("the jar's directory is too large");
    TMemoryStream directory;
    Request({{records.directoryOffset, missing}}, false, directory);
    std::vector<std::uint8_t> bytes = directory.Bytes();
    // The directory's bytes go before the tail, so end.bytes runs contiguously from the new
    // offset.
    bytes.insert(bytes.end(), end.bytes.begin(), end.bytes.end());
    end.bytes = std::move(bytes);
    end.offset = records.directoryOffset;
  }
  return end;
}

void TRangeFetch::Expect(std::vector<ByteRange> ranges) {
  // Resets the position and drops any parts held for an earlier order.
  expected_ = std::move(ranges);
  next_ = 0;
  held_.clear();
}

void TRangeFetch::FetchOne(const ByteRange& range, TStream& out) {
  Request({range}, false, out);
}

void TRangeFetch::FetchBatch(std::size_t count) {
  // Fetch passes only a count that fits between next_ and the end of expected_.
  const std::vector<ByteRange> ranges(
      expected_.begin() + static_cast<std::ptrdiff_t>(next_),
      expected_.begin() + static_cast<std::ptrdiff_t>(next_ + count));
  TMemoryStream body;
  const Reply reply = Request(ranges, false, body);
  if (reply.part) {
    // One part for several ranges: this server answers the first range alone, so the rest go one
    // per request.
    multipart_ = false;
    held_[reply.part->offset] = body.Text();
    return;
  }
  TNetMemorySource source(body.Text());
  TByteRangesReader reader(source, reply.boundary, size_);
  std::map<std::int64_t, std::string> parts;
  while (const std::optional<ByteRange> part = reader.NextPart()) {
    // A part that was not asked for, or that came twice, fails the download.
    if (std::find(ranges.begin(), ranges.end(), *part) == ranges.end() ||
        parts.count(part->offset) != 0) {
      Fail("a part not asked: " + std::to_string(part->offset) + "+" +
           std::to_string(part->length));
    }
    TMemoryStream bytes;
    reader.ReadPartBody(bytes);
    fetched_ += part->length;
    parts[part->offset] = bytes.Text();
  }
  // Repeated parts are already refused, so equal counts mean that each range asked for came once.
  if (parts.size() != ranges.size()) Fail("a range asked for did not come");
  held_.merge(parts);
}

void TRangeFetch::Fetch(const ByteRange& range, TStream& out) {
  // Only the next range in the Expect order counts. Any other range goes alone and does not
  // advance next_.
  const bool expected = next_ < expected_.size() && expected_[next_] == range;
  if (expected && multipart_ && held_.count(range.offset) == 0) {
    // As many of the next ranges as one reply may hold; a long range goes alone.
    std::size_t count = 0;
    std::int64_t bytes = 0;
    // With a 1 MiB batchBytes, ranges of 600, 300 and 200 KiB give a count of 2, since adding the
    // third would reach 1100 KiB; a first range over 1 MiB gives 0.
    for (std::size_t i = next_; i < expected_.size() && count < limits_.batchRanges; ++i) {
      if (bytes + expected_[i].length > limits_.batchBytes) break;
      bytes += expected_[i].length;
      ++count;
    }
    // With fewer than two ranges, the range falls to a single request below.
    if (count >= 2) FetchBatch(count);
  }
  if (expected) ++next_;
  const auto held = held_.find(range.offset);
  if (held == held_.end()) {
    FetchOne(range, out);
    return;
  }
  // The same offset was expected with one length and asked for with another.
  if (static_cast<std::int64_t>(held->second.size()) != range.length) {
    Fail("a range was asked twice with two lengths");
  }
  if (out.Write(held->second.data(), held->second.size()) != held->second.size()) {
    throw EInOutError("Unable to write the jar");
  }
  // Each held part is handed out once.
  held_.erase(held);
}

}  // namespace orvex
