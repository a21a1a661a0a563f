#include "updater/update_fetch.h"

#include "core/exception.h"
#include "http/http_exception.h"
#include "http/net_http.h"
#include "shell/forms.h"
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
FetchOutcome Get(TNetHTTP& client, const std::string& url, TStream& target) {
  FetchOutcome outcome;
  try {
    client.Get(url, target);
    outcome.status = ReplyStatus(client, nullptr);
  } catch (...) {
    outcome.failure = std::current_exception();
    outcome.status = ReplyStatus(client, outcome.failure);
  }
  return outcome;
}

// The announced length read here from the header itself: the response's own field holds 32 bits
// only and takes a larger length for none. -1 when it is not a decimal number; a number too long
// for 64 bits counts as the largest length.
std::int64_t AnnouncedLength(const TNetHeaderList& headers) {
  std::string text = headers.Value("Content-Length");
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return -1;
  text = text.substr(first, text.find_last_not_of(" \t") + 1 - first);
  if (text.find_first_not_of("0123456789") != std::string::npos) return -1;
  const auto digits = text.find_first_not_of('0');
  if (digits == std::string::npos) return 0;
  if (text.size() - digits > 18) return INT64_MAX;
  return std::stoll(text.substr(digits));
}

// Refuses, before the body starts, a jar whose announced length is over the limit or over the
// free space of the data directory's disk. Installed on the client for one download only.
class AnnouncedSizeCheck {
 public:
  AnnouncedSizeCheck(TNetHTTP& client, std::int64_t limit, std::int64_t freeSpace)
      : client_(client) {
    client_.OnHeadersAvailable = [limit, freeSpace](TNetHTTP& sender, const TNetHeaderList& headers,
                                                    bool&) {
      if (sender.ResponseCode() / 100 != 2) return;
      const std::int64_t length = AnnouncedLength(headers);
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
  }
  ~AnnouncedSizeCheck() { client_.OnHeadersAvailable = nullptr; }
  AnnouncedSizeCheck(const AnnouncedSizeCheck&) = delete;
  AnnouncedSizeCheck& operator=(const AnnouncedSizeCheck&) = delete;

 private:
  TNetHTTP& client_;
};

// The body's size when the response announces it (Content-Length, not chunked); -1 otherwise.
std::int64_t KnownBodySize(TNetHTTP& client) {
  const TNetHeaderList& headers = client.Response().RawHeaders;
  if (headers.Value("Transfer-Encoding").find("chunked") != std::string::npos) return -1;
  return AnnouncedLength(headers);
}

}  // namespace

TNetHTTP* DescribedClient(const TComponent& form) {
  return DescribedComponent<TNetHTTP>(form, "NetHTTPClient");
}

void BoundVersionCheck(TNetHTTP& client) {
  client.TotalTimeout = 60000;
  client.MinimumRate = 0;
}

void BoundDownload(TNetHTTP& client) {
  client.TotalTimeout = 0;
  client.MinimumRate = 1024;
  client.RateWindow = 60000;
}

void TUpdateFetch::LoadTrustAnchors(const std::string& pemFile) {
  client_.LoadTrustAnchors(pemFile);
}

FetchOutcome TUpdateFetch::VersionText(const std::string& url, TStream& target) {
  BoundVersionCheck(client_);
  return Get(client_, url, target);
}

void TUpdateFetch::Signature(const std::string& url, TStream& target) {
  client_.Get(url, target);
}

FetchOutcome TUpdateFetch::Jar(const std::string& url, TStream& target, std::int64_t limit,
                               std::int64_t freeSpace, const Progress& progress) {
  TNetHTTP& client = client_;
  TProgressStream counted(target, [&client, &progress](std::int64_t position) {
    if (progress) progress(position, KnownBodySize(client));
  });
  AnnouncedSizeCheck check(client_, limit, freeSpace);
  BoundDownload(client_);
  return Get(client_, url, counted);
}

}  // namespace orvex
