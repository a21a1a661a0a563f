#include "updater/update_fetch.h"

#include <algorithm>
#include <cstdint>

#include "core/clock.h"
#include "core/exception.h"
#include "http/http_exception.h"
#include "http/net_http.h"
#include "log/launcher_log.h"
#include "shell/forms.h"
#include "stream/filter_stream.h"
#include "updater/http_component.h"
#include "updater/progress.h"

namespace orvex {

namespace {

std::string ReplyStatus(TNetHTTP& client, const std::exception_ptr& failure) {
  if (!failure) return std::to_string(client.ResponseCode());
  try {
    std::rethrow_exception(failure);
  } catch (const ENetReplyError& reply) {
    return std::to_string(reply.ErrorCode());
  } catch (...) {
    return "none";
  }
}

// One GET into `target`; the outcome carries its status and any failure.
FetchOutcome Get(TNetHTTP& client, const std::string& url, TStream& target,
                 const TNetHTTPRequestOptions& options) {
  FetchOutcome outcome;
  try {
    client.Get(url, target, options);
    outcome.status = ReplyStatus(client, nullptr);
  } catch (...) {
    outcome.failure = std::current_exception();
    outcome.status = ReplyStatus(client, outcome.failure);
  }
  return outcome;
}

// Refuses a body that grows past the free space of the data directory's disk while it arrives:
// a chunked or close-delimited body announces no length that could be checked before it.
class TFreeSpaceStream : public TFilterStream {
 public:
  // `freeSpace` < 0: unknown, nothing is refused.
  TFreeSpaceStream(TStream& target, std::int64_t freeSpace)
      : TFilterStream(target), free_space_(freeSpace) {}

  void SetSize(std::int64_t size) override {
    if (free_space_ >= 0 && size > free_space_) Refuse();
    target_.SetSize(size);
  }
  std::size_t Write(const void* data, std::size_t count) override {
    // Compared without adding, so a huge count cannot overflow past the check.
    const std::int64_t position = target_.Position();
    if (free_space_ >= 0 &&
        (position > free_space_ || count > static_cast<std::uint64_t>(free_space_ - position))) {
      Refuse();
    }
    return target_.Write(data, count);
  }

 private:
  [[noreturn]] void Refuse() const {
    throw Exception("The update does not fit on the disk (" + std::to_string(free_space_) +
                    " bytes free)");
  }

  std::int64_t free_space_;
};

// The body's size when the response announces it (Content-Length, not chunked); -1 otherwise.
std::int64_t KnownBodySize(TNetHTTP& client) {
  const TNetHeaderList& headers = client.Response().RawHeaders;
  if (headers.Value("Transfer-Encoding").find("chunked") != std::string::npos) return -1;
  return AnnouncedContentLength(headers);
}

// Each hop of a redirect gets a log line: where the request was sent on from and to.
void LogRedirect(TNetHTTP& sender, std::string& location, int hop, bool&, std::string&) {
  Log().Write("redirect", {Field("from", MaskUrlPassword(sender.CurrentUrl())),
                           Field("to", MaskUrlPassword(location)),
                           Field("status", sender.ResponseCode()), Field("hop", hop)});
}

// A request that goes through a proxy says which one, and whether the setting or the system
// named it.
void LogProxy(TNetHTTP& sender, const std::string& proxy, const std::string& source) {
  LogFields fields{Field("url", MaskUrlPassword(sender.CurrentUrl())),
                   Field("proxy", proxy.empty() ? "direct" : proxy), Field("source", source)};
  if (!sender.ProxyLookup.empty()) fields.push_back(Field("lookup", sender.ProxyLookup));
  if (!sender.ProxyLookupError.empty()) {
    fields.push_back(Field("lookup_error", sender.ProxyLookupError));
  }
  Log().Write("proxy", fields);
}

}  // namespace

TNetHTTP* DescribedClient(const TComponent& form) {
  return &DescribedComponent<THttpComponent>(form, "NetHTTPClient")->Client();
}

TNetHTTPRequestOptions VersionCheckOptions() {
  TNetHTTPRequestOptions options;
  options.TotalTimeout = 60000;
  return options;
}

TNetHTTPRequestOptions DownloadOptions(std::int64_t limit, std::int64_t freeSpace) {
  TNetHTTPRequestOptions options;
  // 1 KiB/s over any minute: a slow link still finishes, a drip that would take hours per MiB
  // does not.
  options.MinimumRate = kJarMinimumBytesPerMinute;
  options.RateWindow = 60000;
  // Refuses, before the body starts, a jar whose announced length is over the limit or over the
  // free space of the data directory's disk.
  options.CheckAnnouncedLength = [limit, freeSpace](std::int64_t length) {
    if (length > limit) {
      throw Exception("The update of " + std::to_string(length) + " bytes is larger than " +
                      std::to_string(limit) + " bytes");
    }
    if (freeSpace >= 0 && length > freeSpace) {
      throw Exception("The update of " + std::to_string(length) +
                      " bytes does not fit on the disk (" + std::to_string(freeSpace) +
                      " bytes free)");
    }
  };
  return options;
}

void TUpdateFetch::LoadTrustAnchors(const std::string& pemFile) {
  client_.LoadTrustAnchors(pemFile);
}

TUpdateFetch::TUpdateFetch(TNetHTTP& client, const std::atomic<bool>* stop)
    : client_(client), stop_(stop) {
  client_.OnRedirect = LogRedirect;
  client_.OnProxy = LogProxy;
}

FetchOutcome TUpdateFetch::VersionText(const std::string& url, TStream& target) {
  // A cache on the way (a CDN, a proxy) revalidates the manifest instead of serving an old one.
  client_.Request().CacheControl = "no-cache";
  const TNetHTTPRequestOptions options = VersionCheckOptions();
  check_deadline_ = NowMs() + options.TotalTimeout;
  return Get(client_, url, target, options);
}

void TUpdateFetch::Signature(const std::string& url, TStream& target) {
  client_.Request().CacheControl = "no-cache";
  // Within what is left of the version check's bound: the signature belongs to the check, so a
  // server slow on both files cannot double the time the application waits to start.
  TNetHTTPRequestOptions options = VersionCheckOptions();
  if (check_deadline_ > 0) {
    options.TotalTimeout = static_cast<std::int32_t>(std::max<std::int64_t>(
        1, std::min<std::int64_t>(check_deadline_ - NowMs(), options.TotalTimeout)));
  }
  client_.Get(url, target, options);
}

FetchOutcome TUpdateFetch::Jar(const std::string& url, TStream& target, std::int64_t limit,
                               std::int64_t freeSpace, const Progress& progress,
                               const JarResume& resume) {
  // The jar may come from a cache: its digest decides what installs.
  client_.Request().CacheControl.clear();
  TNetHTTP& client = client_;
  const std::int64_t from = resume.from;
  TFreeSpaceStream fits(target, freeSpace);
  TProgressStream counted(fits, [&client, &progress, from](std::int64_t position) {
    if (!progress) return;
    std::int64_t total = KnownBodySize(client);
    if (total >= 0 && client.ResponseCode() == 206) total += from;
    progress(position, total);
  });
  TNetHTTPRequestOptions options = DownloadOptions(limit, freeSpace);
  if (resume.onHead) {
    options.CheckAnnouncedLength = [bounds = options.CheckAnnouncedLength, &resume,
                                    &client](std::int64_t length) {
      bounds(length);
      resume.onHead(client);
    };
  }
  if (from > 0) {
    client_.Request().Range = std::to_string(from) + "-";
    if (!resume.validator.empty()) {
      client_.Request().CustomHeaders.SetValue("If-Range", resume.validator);
    }
  }
  options.Stop = stop_;
  FetchOutcome outcome = Get(client_, url, counted, options);
  // The client serves every later request too: none of them may inherit the range.
  client_.Request().Range.clear();
  client_.Request().CustomHeaders.SetValue("If-Range", "");
  return outcome;
}

}  // namespace orvex
