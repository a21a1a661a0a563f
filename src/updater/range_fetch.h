#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/exception.h"
#include "http/byte_ranges.h"
#include "updater/zip_directory.h"

namespace orvex {

class TStream;
class TUpdateFetch;

// Anything that ends the differential download early (a server without ranges, a reply that is
// not what was asked, a file replaced on the server): the whole download follows.
ORVEX_EXCEPTION_CLASS(ERangeFetchError, Exception);

struct RangeFetchLimits {
  // The first request asks for this much of the file's end: the end record with its longest
  // comment and the zip64 records, and with them the directory of most jars.
  std::int64_t tailSize = kZipTailSize;
  // Most bytes buffered from one reply holding several ranges; a longer range goes alone.
  std::int64_t batchBytes = 1024 * 1024;
  // Most ranges asked in one request: keeps the request's head short for any server.
  std::size_t batchRanges = 32;
  // What a multipart reply may add to the bytes asked: per part (its delimiter and head) and
  // once (a preamble and the close delimiter).
  std::int64_t partOverhead = 512;
  std::int64_t replyOverhead = 4096;
  // Requests in all, the end's included.
  int maxRequests = 320;
};

// The jar's end as fetched: its bytes from `offset` to the end of the file.
struct RemoteZipEnd {
  std::int64_t offset = 0;
  std::vector<std::uint8_t> bytes;
};

// Fetches ranges of the published jar, a file of `size` bytes (the manifest's), within the
// download's bounds. The first request reads the end of the file and must come back as a 206 for
// a file of that size; its validator (a strong ETag, else Last-Modified) goes as If-Range with
// every later request, so a file replaced in between answers 200 and fails the fetch. Later
// ranges go several to a request while the server answers multipart/byteranges, else one per
// request on the kept connection. Any reply other than a 206 holding exactly the ranges asked,
// in full, raises ERangeFetchError (the transfer's own failures pass through as they are).
class TRangeFetch {
 public:
  TRangeFetch(TUpdateFetch& fetch, std::string url, std::int64_t size,
              const RangeFetchLimits& limits = {});

  // The end record and the central directory it names, with every byte after them.
  RemoteZipEnd FetchEnd();
  // The ranges the next Fetch calls ask for, in that order: they may go in one request.
  void Expect(std::vector<ByteRange> ranges);
  // Writes the bytes of `range` to `out`.
  void Fetch(const ByteRange& range, TStream& out);

  // Bytes of the file received (range bodies, without multipart framing), and requests made.
  std::int64_t Fetched() const { return fetched_; }
  int Requests() const { return requests_; }

 private:
  struct Reply {
    std::string boundary;           // of a multipart reply; empty for a single part
    std::optional<ByteRange> part;  // the single part's range
  };
  // One request for `ranges` ("-n" asks for the last n bytes when `suffix`), its body to
  // `target`; the head passes the rules above before any byte of the body is taken.
  Reply Request(const std::vector<ByteRange>& ranges, bool suffix, TStream& target);
  // Several of the expected ranges from `next_` on in one request, held until asked for.
  void FetchBatch(std::size_t count);
  // One range straight into `out`.
  void FetchOne(const ByteRange& range, TStream& out);

  TUpdateFetch& fetch_;
  std::string url_;
  std::int64_t size_;
  RangeFetchLimits limits_;
  std::string validator_;  // sent as If-Range
  std::string etag_;       // the end's ETag, which every later reply must carry when it names one
  bool multipart_ = true;  // until a server answers a multi-range request with one part
  std::vector<ByteRange> expected_;
  std::size_t next_ = 0;                      // the first of expected_ not yet fetched
  std::map<std::int64_t, std::string> held_;  // ranges of a multipart reply, by offset
  std::int64_t fetched_ = 0;
  int requests_ = 0;
};

}  // namespace orvex
