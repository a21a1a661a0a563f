#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "updater/update_fetch.h"

namespace orvex {

struct JarDownloadRequest {
  std::string url;
  // Created afresh, or continued when a cut download of the same manifest and URL left it with
  // its record (see partial_record.h); removed again when the download fails any other way.
  std::string targetFile;
  std::int64_t sizeLimit = 0;
  std::int64_t freeSpace = -1;  // of the target's disk; -1 when the system cannot say
  // What the manifest names: -1 and empty when it does not.
  std::string version;
  std::int64_t expectedSize = -1;
  std::string expectedSha256;
};

struct JarDownloadResult {
  std::int64_t bytes = 0;  // of the body that arrived in this call, over all its requests
  std::string status = "none";
  std::int64_t resumedFrom = 0;  // the kept bytes a 206 continued from; 0: the whole file came
  std::exception_ptr failure;    // null when the target holds the whole, checked jar
};

// The most a jar may take: maxSize MiB, or the manifest's size when it names a smaller one.
std::int64_t DownloadLimit(std::int64_t expectedSize, std::int32_t maxSizeMiB);

// Downloads the jar into the target within the limit, taking its digest as the bytes arrive.
// Succeeds only for a whole zip archive of the expected size and digest; the whole digest is
// checked even when part of the file was kept from before.
//
// When the manifest names both size and digest (nothing less can prove a joined file) and the
// size is within the limit, a transfer cut short (the connection lost, too slow, silent, stopped)
// keeps the target and its record, and the next call asks for the rest with Range and If-Range;
// this call retries so once itself when the cut attempt had brought bytes. A 200 instead of a
// 206 starts over on the same reply; a 416, or a 206 of another range or file, starts over with a
// plain request once; a kept part that is already whole is checked without a request. Any other
// failure, or a record of another manifest or URL, leaves neither file behind. On success the
// record is gone and the target holds the verified jar. Never raises.
// Whether a cut download of this request's manifest and URL left a part to continue.
bool HasKeptPart(const JarDownloadRequest& request);

JarDownloadResult DownloadJar(TUpdateFetch& fetch, const JarDownloadRequest& request,
                              const TUpdateFetch::Progress& progress);

}  // namespace orvex
