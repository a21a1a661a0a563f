#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "updater/update_fetch.h"

namespace orvex {

struct JarDownloadRequest {
  std::string url;
  std::string targetFile;  // created afresh; removed again when the download fails
  std::int64_t sizeLimit = 0;
  std::int64_t freeSpace = -1;  // of the target's disk; -1 when the system cannot say
  // What the manifest names: -1 and empty when it does not.
  std::int64_t expectedSize = -1;
  std::string expectedSha256;
};

struct JarDownloadResult {
  std::int64_t bytes = 0;  // written to the target as they arrived
  std::string status = "none";
  std::exception_ptr failure;  // null when the target holds the whole, checked jar
};

// The most a jar may take: maxSize MiB, or the manifest's size when it names a smaller one.
std::int64_t DownloadLimit(std::int64_t expectedSize, std::int32_t maxSizeMiB);

// Downloads the jar into the target within the limit, taking its digest as the bytes arrive.
// Succeeds only for a whole zip archive of the expected size and digest; any failure leaves no
// target file behind. Never raises.
JarDownloadResult DownloadJar(TUpdateFetch& fetch, const JarDownloadRequest& request,
                              const TUpdateFetch::Progress& progress);

}  // namespace orvex
