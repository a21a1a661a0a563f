// What happens after a response head: redirect, authentication retry, body or failure.
#include <algorithm>
#include <cstdint>
#include <string>

#include "http/http_exception.h"
#include "http/net_http.h"
#include "http/response_reader.h"
#include "net/connect_tunnel.h"
#include "net/io_handler.h"
#include "stream/bounded_sink.h"
#include "stream/stream.h"

namespace orvex {

namespace {

constexpr int kRedirectBodyTimeoutMs = 4000;
// The body of an error, of a redirect or of a reply before a retry serves at most as a few lines
// of text: only this much is read. A longer one is left where it is and the connection dropped,
// so a server that sends an endless or dripping error page cannot hold the request.
constexpr std::size_t kMaxSkippedBody = 4096;

// Raised by TShortBody at its first byte past the cap; never leaves this file.
struct TBodyOverCap {};

// Keeps a body of up to `cap` bytes; one byte more ends the reading.
class TShortBody : public TStream {
 public:
  explicit TShortBody(std::size_t cap) : cap_(cap) {}

  std::int64_t Position() const override { return static_cast<std::int64_t>(kept_.size()); }
  void SetPosition(std::int64_t) override {}
  std::int64_t Size() const override { return Position(); }
  void SetSize(std::int64_t size) override {
    if (size >= 0 && static_cast<std::uint64_t>(size) < kept_.size()) {
      kept_.resize(static_cast<std::size_t>(size));
    }
  }
  std::size_t Write(const void* data, std::size_t count) override {
    const std::size_t room = cap_ - kept_.size();
    kept_.append(static_cast<const char*>(data), std::min(count, room));
    if (count > room) throw TBodyOverCap{};
    return count;
  }
  std::size_t Read(void*, std::size_t) override { return 0; }

  const std::string& Text() const { return kept_; }

 private:
  std::size_t cap_;
  std::string kept_;
};

bool IsIgnored(const std::vector<std::int16_t>& codes, std::int32_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

bool TNetHTTP::AskRedirect(std::string& location, std::string& method, int count) {
  bool answer = HandleRedirects;
  if (OnRedirect) OnRedirect(*this, location, count, answer, method);
  return answer;
}

void TNetHTTP::DiscardRedirectBody(TNetHTTPReader& reader) {
  // A redirect's body is of no use: it gets a short wait, and when it fails the connection is
  // dropped before the next request could go out on it.
  const int saved = ReadTimeout();
  SetReadTimeout(kRedirectBodyTimeoutMs);
  try {
    responseComplete_ = DiscardBody(reader, nullptr);
  } catch (const Exception&) {
    try {
      DropConnection();
    } catch (const Exception&) {
    }
  }
  SetReadTimeout(saved);
}

void TNetHTTP::ReadBody(TNetHTTPReader& reader, TStream& target) {
  if (TNetHTTPReader::IsChunked(response_)) DoStatus(hsStatusText, "Chunk Started");
  reader.ReadBody(response_, target);
}

bool TNetHTTP::DiscardBody(TNetHTTPReader& reader, std::string* text) {
  TShortBody body(kMaxSkippedBody);
  bool whole = true;
  try {
    ReadBody(reader, body);
  } catch (const TBodyOverCap&) {
    // The rest of the body is still on its way: the connection cannot serve another request.
    whole = false;
    DropConnection();
  }
  if (text) *text = body.Text();
  return whole;
}

void TNetHTTP::FailWithBody(TNetHTTPReader& reader, const std::vector<std::int16_t>& ignoredCodes) {
  std::string text;
  responseComplete_ = DiscardBody(reader, &text);
  const std::int32_t code = response_.StatusCode();
  if (!IsIgnored(ignoredCodes, code)) {
    throw ENetHTTPProtocolException(code, response_.StatusLine, text);
  }
}

TNetHTTPNextStep TNetHTTP::ClassifyResponse(TNetHTTPReader& reader, TStream* body,
                                            const std::vector<std::int16_t>& ignoredCodes,
                                            const TNetHTTPRequestOptions* options) {
  if (options && options->CheckAnnouncedLength && response_.StatusCode() / 100 == 2) {
    options->CheckAnnouncedLength(AnnouncedContentLength(response_.RawHeaders));
  }
  if (OnHeadersAvailable) {
    bool proceed = true;
    OnHeadersAvailable(*this, response_.RawHeaders, proceed);
    if (!proceed) {
      closeAfterExchange_ = true;
      return nsDone;
    }
  }
  const std::int32_t code = response_.StatusCode();
  const std::int32_t kind = code / 100;

  if ((kind == 3 && code != 304) || !response_.Location.empty()) {
    ++redirectCount_;
    if (HandleRedirects) return FollowRedirect(reader, ignoredCodes);
    std::string location = response_.Location;
    std::string method = request_.Method;
    if (!AskRedirect(location, method, redirectCount_)) {
      FailWithBody(reader, ignoredCodes);
      return nsDone;
    }
    // Where to go next, as the redirect handler left it.
    response_.Location = location;
    DiscardRedirectBody(reader);
    return nsDone;
  }

  // A handshake the proxy took (anything but another 407) authenticated the connection: its
  // last token is not sent again.
  if (code != 407 && proxyHandshakeBound_) {
    proxyAuthorization_.clear();
    proxyHandshakeBound_ = false;
  }
  bool needAuth = false;
  if (kind != 2) {
    if (code == 401) {
      // One retry with credentials at most: a second 401 fails.
      if (authSent_ || authRetries_ >= MaxAuthRetries || !PrepareAuthorization()) {
        if (auto* auth = request_.Authentication()) auth->Reset();
        FailWithBody(reader, ignoredCodes);
        return nsDone;
      }
      needAuth = (HTTPOptions & hoInProcessAuth) != 0;
      // A 401 is never a success: without in-process retry it fails like any error status.
      if (!needAuth) {
        FailWithBody(reader, ignoredCodes);
        return nsDone;
      }
    } else if (code == 407) {
      // The answer bounds its own rounds: a logon handshake takes two.
      if (!PrepareProxyAuthorization()) {
        if (ProxyParams.Authentication) ProxyParams.Authentication->Reset();
        if (proxyAnswer_ && !proxyAnswer_->Failure().empty()) {
          responseComplete_ = DiscardBody(reader, nullptr);
          throw ENetProxyError(proxyAnswer_->Failure());
        }
        FailWithBody(reader, ignoredCodes);
        return nsDone;
      }
      needAuth = (HTTPOptions & hoInProcessAuth) != 0;
      if (!needAuth) {
        FailWithBody(reader, ignoredCodes);
        return nsDone;
      }
    } else {
      FailWithBody(reader, ignoredCodes);
      return nsDone;
    }
  }
  if (needAuth) {
    responseComplete_ = DiscardBody(reader, nullptr);
    authSent_ = true;
    return nsAuthRetry;
  }
  if (code != 204) {
    // Without a stream the body is still read off, so the connection stays in step.
    if (body) {
      ReadBody(reader, *body);
    } else {
      TBoundedSink scratch(0);
      ReadBody(reader, scratch);
    }
  }
  responseComplete_ = true;
  return nsDone;
}
}  // namespace orvex
