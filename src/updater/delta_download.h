#pragma once

#include <cstdint>
#include <string>

#include "updater/jar_download.h"
#include "updater/range_fetch.h"

namespace orvex {

struct DeltaDownloadResult : JarDownloadResult {
  // "delta" when the jar was assembled from the installed one, "whole" when it was downloaded.
  std::string way = "whole";
  // Bytes of the new jar copied from the installed one, and bytes that came over the network.
  std::int64_t reused = 0;
  std::int64_t fetched = 0;
  // Why the differential download gave way to the whole one; empty when it did not.
  std::string deltaError;
};

// The jar the way that moves the fewest bytes: when the manifest names the jar's size and digest
// and `installedJar` (the jar the launcher would start) is there, the new jar is assembled from
// the installed one's unchanged entries and the rest fetched as ranges (TRangeFetch, PlanZipDelta),
// into the same target as DownloadJar and under the same checks: the whole digest, the size and
// the zip's end. Any failure on that way (a server without ranges, a directory that does not
// parse, an installed jar that shares no entry with the new one, a digest that does not match, a
// cut transfer) removes the target, logs a "delta" line with the reason and downloads the whole
// jar once (DownloadJar). Never raises.
DeltaDownloadResult DownloadJarDelta(TUpdateFetch& fetch, const JarDownloadRequest& request,
                                     const std::string& installedJar,
                                     const TUpdateFetch::Progress& progress,
                                     const RangeFetchLimits& limits = {});

}  // namespace orvex
