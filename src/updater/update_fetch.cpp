#include "updater/update_fetch.h"

#include "core/exception.h"
#include "http/http_exception.h"
#include "http/net_http.h"
#include "log/launcher_log.h"
#include "shell/forms.h"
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
  Log().Write("proxy", {Field("url", MaskUrlPassword(sender.CurrentUrl())), Field("proxy", proxy),
                        Field("source", source)});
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
  options.MinimumRate = 1024;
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

TUpdateFetch::TUpdateFetch(TNetHTTP& client) : client_(client) {
  client_.OnRedirect = LogRedirect;
  client_.OnProxy = LogProxy;
}

FetchOutcome TUpdateFetch::VersionText(const std::string& url, TStream& target) {
  // A cache on the way (a CDN, a proxy) revalidates the manifest instead of serving an old one.
  client_.Request().CacheControl = "no-cache";
  return Get(client_, url, target, VersionCheckOptions());
}

void TUpdateFetch::Signature(const std::string& url, TStream& target) {
  client_.Request().CacheControl = "no-cache";
  // Within the version check's own bound: the signature belongs to it.
  client_.Get(url, target, VersionCheckOptions());
}

FetchOutcome TUpdateFetch::Jar(const std::string& url, TStream& target, std::int64_t limit,
                               std::int64_t freeSpace, const Progress& progress) {
  // The jar may come from a cache: its digest decides what installs.
  client_.Request().CacheControl.clear();
  TNetHTTP& client = client_;
  TProgressStream counted(target, [&client, &progress](std::int64_t position) {
    if (progress) progress(position, KnownBodySize(client));
  });
  return Get(client_, url, counted, DownloadOptions(limit, freeSpace));
}

}  // namespace orvex
