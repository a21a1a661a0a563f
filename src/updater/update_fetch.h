#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "http/request_options.h"

namespace orvex {

class TComponent;
class TNetHTTP;
class TStream;

// Every request the updater makes goes through here, on the one client the updater owns.

// How one request ended, for its log line.
struct FetchOutcome {
  // The HTTP status of the exchange: the error status a failure carries, the client's code after
  // a success, "none" when no status line came (no connection, a broken transfer).
  std::string status = "none";
  std::exception_ptr failure;  // null when the whole body arrived
};

// The least the jar's transfer moves: 1 KiB/s, judged over any 60 s.
inline constexpr std::int32_t kJarMinimumBytesPerMinute = 60 * 1024;

// The bounds of the updater's requests, passed with each: the version check (and its signature)
// ends within 60 s of its start whatever the server sends; the jar fails when fewer than
// kJarMinimumBytesPerMinute arrive in any 60 s (a slow link still finishes, a drip does not),
// and is refused before its body when it announces more than `limit` or than `freeSpace`
// (< 0: unknown) bytes.
TNetHTTPRequestOptions VersionCheckOptions();
TNetHTTPRequestOptions DownloadOptions(std::int64_t limit, std::int64_t freeSpace);

// The HTTP client of the updater's form description.
TNetHTTP* DescribedClient(const TComponent& form);

// How a jar request goes on from a kept part: it asks "Range: bytes=<from>-" with "If-Range:
// <validator>" (neither when `from` is 0), and `onHead`, when set, is shown every success's head
// (status and headers) after the bounds' checks and before its body starts; raising there refuses
// the body.
struct JarResume {
  std::int64_t from = 0;
  std::string validator;
  std::function<void(TNetHTTP& client)> onHead;
};

// The head of a reply to a range request, as the caller sees it before any byte of the body.
struct RangeReplyHead {
  std::int32_t code = 0;
  std::string contentRange, contentType, etag, lastModified;
};

class TUpdateFetch {
 public:
  // After each write: the body's bytes so far, and its announced size (-1 when not known).
  using Progress = std::function<void(std::int64_t written, std::int64_t total)>;

  // Logs each redirect hop the client follows, and each proxy it goes through, from now on.
  // `stop` (may be null; it outlives the fetcher), set from another thread, ends the jar's
  // transfer with ENetTransferStopped.
  explicit TUpdateFetch(TNetHTTP& client, const std::atomic<bool>* stop = nullptr);

  // A company's own CA for the update server; raises when the file is named but unusable.
  void LoadTrustAnchors(const std::string& pemFile);
  // "version.txt" within the version check's bounds, asked past any cache.
  FetchOutcome VersionText(const std::string& url, TStream& target);
  // "version.txt.sig" within what is left of the version check's 60 s (all of it when no check
  // ran on this fetcher), asked past any cache; raises on failure.
  void Signature(const std::string& url, TStream& target);
  // The jar within the download's bounds. A 2xx reply announcing more than `limit` bytes, or
  // more than `freeSpace` (when >= 0), is refused before its body starts; a body without an
  // announced length fails as soon as it grows past `freeSpace`. The body is written from the
  // target's position on; progress counts the target's position against the whole file's size
  // (the announced rest plus the kept part when a 206 answers a range).
  FetchOutcome Jar(const std::string& url, TStream& target, std::int64_t limit,
                   std::int64_t freeSpace, const Progress& progress, const JarResume& resume = {});
  // Ranges of the jar ("0-99,200-299") within the download's rate floor, sent with
  // "If-Range: `ifRange`" when that is not empty. `checkHead` sees the head of every 2xx reply
  // before its body and raises to refuse the body; at most `maxBody` bytes of it go to `target`.
  // Raises on any failure. (Defined in range_fetch.cpp.)
  void Ranges(const std::string& url, const std::string& ranges, const std::string& ifRange,
              std::int64_t maxBody, TStream& target,
              const std::function<void(const RangeReplyHead&)>& checkHead);

 private:
  TNetHTTP& client_;
  const std::atomic<bool>* stop_ = nullptr;
  std::int64_t check_deadline_ = 0;  // when the version check began plus its limit; 0: none
};

}  // namespace orvex
