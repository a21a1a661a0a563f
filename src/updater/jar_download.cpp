#include "updater/jar_download.h"

#include "core/exception.h"
#include "net/transfer_bounds.h"
#include "platform/files.h"
#include "stream/capped_stream.h"
#include "stream/stream.h"
#include "updater/digest_stream.h"
#include "updater/zip_check.h"

namespace orvex {

std::int64_t DownloadLimit(std::int64_t expectedSize, std::int32_t maxSizeMiB) {
  // The manifest may only narrow the bound: unsigned, it must not raise what the settings allow.
  const std::int64_t maxSize = std::int64_t{maxSizeMiB} * 1024 * 1024;
  if (expectedSize >= 0 && expectedSize < maxSize) return expectedSize;
  return maxSize;
}

JarDownloadResult DownloadJar(TUpdateFetch& fetch, const JarDownloadRequest& request,
                              const TUpdateFetch::Progress& progress) {
  JarDownloadResult result;
  const std::string& target = request.targetFile;
  try {
    // A file left by a cut run, or a link planted in its place, goes first (a link is removed
    // itself): the download is then created afresh and never written through a link.
    platform::RemoveFile(target);
    try {
      {
        // Not flushed here: the installer pushes the bytes to the disk before the download takes
        // the jar's name, and a download that fails a check is never flushed at all.
        TFileStream file(target, TFileStream::Mode::CreateNew);
        // The digest is taken as the bytes arrive, so the jar is never read a second time.
        TDigestStream digest(file);
        TCappedStream capped(digest, request.sizeLimit);
        // Fails on anything short of a whole body, so a cut transfer is never installed.
        const FetchOutcome fetched =
            fetch.Jar(request.url, capped, request.sizeLimit, request.freeSpace,
                      [&result, &progress](std::int64_t written, std::int64_t total) {
                        result.bytes = written;
                        if (progress) progress(written, total);
                      });
        result.status = fetched.status;
        if (fetched.failure) std::rethrow_exception(fetched.failure);
        digest.Check(request.expectedSize, request.expectedSha256);
      }
      TFileStream jar(target, TFileStream::Mode::OpenRead);
      if (request.expectedSize >= 0 && jar.Size() != request.expectedSize) {
        throw Exception("The download has " + std::to_string(jar.Size()) + " bytes, not " +
                        std::to_string(request.expectedSize));
      }
      // A body cut by the server's close passes for whole in HTTP: the archive's end says more.
      CheckWholeZipArchive(jar);
    } catch (const ENetTransferStopped&) {
      throw;  // stopped from outside (close, end of session): the part that came is kept
    } catch (...) {
      platform::RemoveFile(target);
      throw;
    }
  } catch (...) {
    result.failure = std::current_exception();
  }
  return result;
}

}  // namespace orvex
