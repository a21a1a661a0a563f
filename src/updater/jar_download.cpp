#include "updater/jar_download.h"

#include <memory>
#include <optional>

#include "core/exception.h"
#include "http/byte_ranges.h"
#include "http/http_exception.h"
#include "http/net_http.h"
#include "log/launcher_log.h"
#include "net/transfer_bounds.h"
#include "platform/files.h"
#include "stream/capped_stream.h"
#include "stream/stream.h"
#include "updater/digest_stream.h"
#include "updater/partial_record.h"
#include "updater/zip_check.h"

namespace orvex {

namespace {

// A 206 that does not continue the kept part exactly as asked (another offset, another length,
// another file): the kept part cannot be joined to it.
ORVEX_EXCEPTION_CLASS(EResumeRefused, Exception);
// The kept part could not be read back into the digest.
ORVEX_EXCEPTION_CLASS(EKeptUnreadable, Exception);

// The launcher asked the transfer to stop (closed, the session ending).
bool IsStop(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const EAbort&) {
    return true;
  } catch (const ENetTransferStopped&) {
    return true;
  } catch (...) {
    return false;
  }
}

// The failures that cut a transfer short without saying anything against the bytes already on
// the disk: the connection lost or never made, a silent or too slow server, a stop asked for.
bool IsCut(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ENetSocketError&) {
    return true;
  } catch (const ENetConnClosedGracefully&) {
    return true;
  } catch (const ENetClosedSocket&) {
    return true;
  } catch (const ENetReadTimeout&) {
    return true;  // the read limit, and the rate floor with it
  } catch (const ENetConnectTimeout&) {
    return true;
  } catch (const ENetConnectException&) {
    return true;
  } catch (...) {
    return IsStop(failure);
  }
}

// The kept part cannot be continued: a 416, a 206 that does not fit it, or a whole kept file
// that fails the digest.
bool IsRangeRefused(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const EResumeRefused&) {
    return true;
  } catch (const ENetReplyError& reply) {
    return reply.ErrorCode() == 416;
  } catch (...) {
    return false;
  }
}

std::int64_t FileSize(const std::string& path) {
  try {
    return TFileStream(path, TFileStream::Mode::OpenRead).Size();
  } catch (const Exception&) {
    return -1;
  }
}

void CheckWholeJar(const JarDownloadRequest& request) {
  TFileStream jar(request.targetFile, TFileStream::Mode::OpenRead);
  if (request.expectedSize >= 0 && jar.Size() != request.expectedSize) {
    throw Exception("The download has " + std::to_string(jar.Size()) + " bytes, not " +
                    std::to_string(request.expectedSize));
  }
  // A body cut by the server's close passes for whole in HTTP: the archive's end says more.
  CheckWholeZipArchive(jar);
}

// What a part kept for this request must have been recorded for.
PartialRecord WantedRecord(const JarDownloadRequest& request) {
  PartialRecord wanted;
  wanted.version = request.version;
  wanted.size = request.expectedSize;
  wanted.sha256 = request.expectedSha256;
  wanted.url = MaskUrlPassword(request.url);
  return wanted;
}

class TJarDownload {
 public:
  TJarDownload(TUpdateFetch& fetch, const JarDownloadRequest& request,
               const TUpdateFetch::Progress& progress, JarDownloadResult& result)
      : fetch_(fetch),
        request_(request),
        progress_(progress),
        result_(result),
        record_file_(PartialRecordFile(request.targetFile)),
        // A jar over the limit fails whatever arrives: nothing of it is worth keeping.
        resumable_(request.expectedSize >= 0 && !request.expectedSha256.empty() &&
                   request.expectedSize <= request.sizeLimit) {}

  void Run() {
    if (!resumable_) {
      platform::RemoveFile(record_file_);
      try {
        Attempt(0, {});
      } catch (...) {
        platform::RemoveFile(request_.targetFile);
        throw;
      }
      return;
    }
    std::string validator;
    std::int64_t kept = KeptPart(validator);
    bool plainAgain = false;
    bool cutAgain = false;
    for (;;) {
      const std::int64_t arrived = result_.bytes;
      try {
        Attempt(kept, validator);
        platform::RemoveFile(record_file_);
        return;
      } catch (const EKeptUnreadable&) {
        StartOver(kept, validator);
        continue;
      } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (kept > 0 && !plainAgain && IsRangeRefused(failure)) {
          plainAgain = true;
          StartOver(kept, validator);
          continue;
        }
        std::optional<PartialRecord> record;
        if (IsCut(failure)) record = LoadPartialRecord(record_file_);
        if (!record) {
          RemoveBoth();
          throw;
        }
        // Once more in this run, when the cut attempt brought bytes: a server that delivers
        // nothing is not asked twice, a stop asked for is not undone, and the retry is held to
        // the same bounds (connect, read, rate floor) as the first request, so at most one more
        // of those can pass.
        const std::int64_t now = FileSize(request_.targetFile);
        if (cutAgain || IsStop(failure) || result_.bytes <= arrived || now <= 0 ||
            now > request_.expectedSize) {
          throw;
        }
        cutAgain = true;
        kept = now;
        validator = record->validator;
      }
    }
  }

 private:
  // The length of the part a cut download of the same manifest and URL left, with the validator
  // it was recorded with; 0 (and neither file) when there is none to continue.
  std::int64_t KeptPart(std::string& validator) {
    const std::optional<PartialRecord> record = LoadPartialRecord(record_file_);
    std::int64_t kept = 0;
    if (record && record->SameDownload(wanted_)) {
      kept = FileSize(request_.targetFile);
      validator = record->validator;
    }
    // Longer than the manifest's size: not a part of this file.
    if (kept <= 0 || kept > request_.expectedSize) {
      std::int64_t none = 0;
      StartOver(none, validator);
      return 0;
    }
    return kept;
  }

  void StartOver(std::int64_t& kept, std::string& validator) {
    RemoveBoth();
    kept = 0;
    validator.clear();
  }

  void RemoveBoth() {
    platform::RemoveFile(request_.targetFile);
    platform::RemoveFile(record_file_);
  }

  // One request into the target from `kept` on (0: the target created afresh), then the checks
  // of the whole file. Raises on any failure, leaving the files as they are.
  void Attempt(std::int64_t kept, const std::string& validator) {
    const std::string& target = request_.targetFile;
    {
      std::unique_ptr<TFileStream> file;
      if (kept > 0) {
        file = std::make_unique<TFileStream>(target, TFileStream::Mode::OpenReadWrite);
      } else {
        // A file left by a cut run, or a link planted in its place, goes first (a link is
        // removed itself): the download is then created afresh and never written through a link.
        platform::RemoveFile(target);
        // Not flushed here: the installer pushes the bytes to the disk before the download takes
        // the jar's name, and a download that fails a check is never flushed at all.
        file = std::make_unique<TFileStream>(target, TFileStream::Mode::CreateNew);
      }
      // The digest is taken as the bytes arrive, so the jar is never read a second time; a kept
      // part is read once, here, since the digest covers the whole file.
      TDigestStream digest(*file);
      if (kept > 0) {
        try {
          digest.HashKept(kept);
        } catch (const Exception& failure) {
          throw EKeptUnreadable(failure.what());
        }
      }
      if (resumable_ && kept == request_.expectedSize) {
        // A run stopped after the last byte but before the file was checked: nothing to ask for
        // (a range past the end would only be refused). A mismatch starts the file over.
        try {
          digest.Check(request_.expectedSize, request_.expectedSha256);
        } catch (const Exception& failure) {
          throw EResumeRefused(failure.what());
        }
        result_.resumedFrom = kept;
        file.reset();
        CheckWholeJar(request_);
        return;
      }
      TCappedStream capped(digest, request_.sizeLimit);
      const std::int64_t before = result_.bytes;
      std::int64_t bodyStart = kept;  // where this reply's body begins in the file
      JarResume resume;
      resume.from = kept;
      resume.validator = validator;
      if (resumable_) {
        resume.onHead = [&](TNetHTTP& client) {
          bodyStart = OnHead(client, kept, validator, capped);
        };
      }
      // The kept bytes are on the disk already: only the rest needs room.
      const std::int64_t freeSpace = request_.freeSpace < 0 ? -1 : request_.freeSpace + kept;
      // Fails on anything short of a whole body, so a cut transfer is never installed.
      const FetchOutcome fetched = fetch_.Jar(
          request_.url, capped, request_.sizeLimit, freeSpace,
          [this, before, &bodyStart](std::int64_t written, std::int64_t total) {
            result_.bytes = before + written - bodyStart;
            if (progress_) progress_(written, total);
          },
          resume);
      result_.status = fetched.status;
      if (fetched.failure) std::rethrow_exception(fetched.failure);
      digest.Check(request_.expectedSize, request_.expectedSha256);
    }
    CheckWholeJar(request_);
  }

  // Before the body of a success: decides whether it continues the kept part or starts the file
  // over, and records what the file belongs to before any of its bytes arrive (so a launcher
  // killed outright can go on from them). Returns where the body begins in the file.
  std::int64_t OnHead(TNetHTTP& client, std::int64_t kept, const std::string& validator,
                      TStream& body) {
    const TNetHeaderList& headers = client.Response().RawHeaders;
    const std::string offered = ReplyValidator(headers);
    std::int64_t bodyStart = 0;
    if (client.ResponseCode() == 206) {
      if (kept <= 0) throw EResumeRefused("A partial reply (206) to a request for the whole jar");
      ContentRange range;
      try {
        range = ParseContentRange(headers.Value("Content-Range"));
      } catch (const Exception& failure) {
        throw EResumeRefused(failure.what());
      }
      if (!range.range || range.range->offset != kept ||
          range.completeLength != request_.expectedSize ||
          range.range->End() != request_.expectedSize) {
        throw EResumeRefused("The partial reply (" + headers.Value("Content-Range") +
                             ") does not continue the kept " + std::to_string(kept) + " of " +
                             std::to_string(request_.expectedSize) + " bytes");
      }
      // A server that ignores If-Range answers a changed file with a 206 all the same.
      if (offered != validator) {
        throw EResumeRefused("The partial reply is of another file (validator " + offered +
                             ", kept part " + validator + ")");
      }
      bodyStart = kept;
      result_.resumedFrom = kept;
    } else if (body.Size() > 0) {
      // The whole file instead of the rest: it starts over on this reply.
      body.SetPosition(0);
      body.SetSize(0);
      result_.resumedFrom = 0;
    }
    if (offered.empty()) {
      // Nothing would prove later that the server still has the same file: no resume.
      platform::RemoveFile(record_file_);
    } else {
      PartialRecord record = wanted_;
      record.validator = offered;
      SavePartialRecord(record_file_, record);
    }
    return bodyStart;
  }

  TUpdateFetch& fetch_;
  const JarDownloadRequest& request_;
  const TUpdateFetch::Progress& progress_;
  JarDownloadResult& result_;
  const std::string record_file_;
  const bool resumable_;
  const PartialRecord wanted_ = WantedRecord(request_);
};

}  // namespace

std::int64_t DownloadLimit(std::int64_t expectedSize, std::int32_t maxSizeMiB) {
  // The manifest may only narrow the bound: unsigned, it must not raise what the settings allow.
  const std::int64_t maxSize = std::int64_t{maxSizeMiB} * 1024 * 1024;
  if (expectedSize >= 0 && expectedSize < maxSize) return expectedSize;
  return maxSize;
}

bool HasKeptPart(const JarDownloadRequest& request) {
  if (request.expectedSize < 0 || request.expectedSha256.empty()) return false;
  const std::optional<PartialRecord> record =
      LoadPartialRecord(PartialRecordFile(request.targetFile));
  if (!record || !record->SameDownload(WantedRecord(request))) return false;
  const std::int64_t kept = FileSize(request.targetFile);
  return kept > 0 && kept <= request.expectedSize;
}

JarDownloadResult DownloadJar(TUpdateFetch& fetch, const JarDownloadRequest& request,
                              const TUpdateFetch::Progress& progress) {
  JarDownloadResult result;
  try {
    TJarDownload(fetch, request, progress, result).Run();
  } catch (...) {
    result.failure = std::current_exception();
  }
  return result;
}

}  // namespace orvex
