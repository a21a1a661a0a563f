#include "updater/delta_download.h"

#include "core/clock.h"
#include "core/exception.h"
#include "log/launcher_log.h"
#include "net/transfer_bounds.h"
#include "platform/files.h"
#include "stream/stream.h"
#include "updater/progress.h"
#include "updater/update_log.h"
#include "updater/zip_check.h"
#include "updater/zip_delta.h"
#include "updater/zip_directory.h"

namespace orvex {

namespace {

// Assembles the new jar into the request's target; raises on anything short of the whole,
// checked jar.
void Assemble(const JarDownloadRequest& request, const std::string& installedJar,
              const TUpdateFetch::Progress& progress, TRangeFetch& ranges,
              DeltaDownloadResult& result) {
  const std::int64_t size = request.expectedSize;
  if (size > request.sizeLimit) {
    throw Exception("The update of " + std::to_string(size) + " bytes is larger than " +
                    std::to_string(request.sizeLimit) + " bytes");
  }
  if (request.freeSpace >= 0 && size > request.freeSpace) {
    throw Exception("The update of " + std::to_string(size) + " bytes does not fit on the disk (" +
                    std::to_string(request.freeSpace) + " bytes free)");
  }
  TFileStream installed(installedJar, TFileStream::Mode::OpenRead);
  const ZipDirectory directory = ReadZipDirectory(installed);
  const RemoteZipEnd end = ranges.FetchEnd();
  const ZipDeltaPlan plan = PlanZipDelta(end.bytes, end.offset, size, directory, installed);
  // Ranges of every byte would cost as much as the whole jar, in more requests.
  if (plan.reusedEntries == 0) throw Exception("The installed jar has no entry of the new one");
  std::vector<ByteRange> asked;
  for (const ZipPiece& piece : plan.pieces) {
    if (piece.kind == ZipPiece::Kind::kFetch) asked.push_back({piece.at, piece.length});
  }
  ranges.Expect(std::move(asked));
  {
    // Created afresh, as the whole download's file is, and never flushed here: the installer
    // pushes the bytes to the disk before the jar takes its name.
    TFileStream file(request.targetFile, TFileStream::Mode::CreateNew);
    TProgressStream counted(file, [&result, &progress, size](std::int64_t written) {
      result.bytes = written;
      if (progress) progress(written, size);
    });
    const std::string digest = AssembleZipDelta(
        plan, installed,
        [&ranges](const ByteRange& range, TStream& out) { ranges.Fetch(range, out); }, counted);
    result.fetched = ranges.Fetched();
    if (digest != request.expectedSha256) {
      throw Exception("Digest mismatch: the manifest names SHA-256 " + request.expectedSha256 +
                      ", the assembled jar has " + digest);
    }
  }
  TFileStream jar(request.targetFile, TFileStream::Mode::OpenRead);
  if (jar.Size() != size) {
    throw Exception("The assembled jar has " + std::to_string(jar.Size()) + " bytes, not " +
                    std::to_string(size));
  }
  CheckWholeZipArchive(jar);
  result.reused = plan.CopiedBytes();
}

}  // namespace

DeltaDownloadResult DownloadJarDelta(TUpdateFetch& fetch, const JarDownloadRequest& request,
                                     const std::string& installedJar,
                                     const TUpdateFetch::Progress& progress,
                                     const RangeFetchLimits& limits) {
  DeltaDownloadResult result;
  // A part kept from a cut download costs less to finish than any differential.
  if (request.expectedSize > 0 && !request.expectedSha256.empty() && !installedJar.empty() &&
      platform::FileExists(installedJar) && !HasKeptPart(request)) {
    const std::int64_t start = NowMs();
    TRangeFetch ranges(fetch, request.url, request.expectedSize, limits);
    try {
      // A file left by a cut run, or a link planted in its place, goes first: the jar is then
      // created afresh and never written through a link.
      platform::RemoveFile(request.targetFile);
      try {
        Assemble(request, installedJar, progress, ranges, result);
        result.way = "delta";
        result.status = "206";
        result.fetched = ranges.Fetched();
        return result;
      } catch (...) {
        platform::RemoveFile(request.targetFile);
        throw;
      }
    } catch (const ENetTransferStopped&) {
      // Stopped from outside (a close, the end of the session): no whole download follows.
      result.failure = std::current_exception();
      return result;
    } catch (...) {
      result.deltaError = CurrentExceptionText();
      const std::int64_t ms = MillisecondsSince(start);
      Log().Write("delta",
                  {Field("url", MaskUrlPassword(request.url)), Field("ok", 0),
                   Field("requests", ranges.Requests()), Field("fetched", ranges.Fetched()),
                   Field("ms", ms), Field("error", result.deltaError)});
    }
    result.bytes = 0;
    result.reused = 0;
  }
  static_cast<JarDownloadResult&>(result) = DownloadJar(fetch, request, progress);
  result.way = "whole";
  result.fetched = result.bytes;
  return result;
}

}  // namespace orvex
