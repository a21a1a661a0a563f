#include "http/net_http.h"

#include <chrono>

#include "core/clock.h"
#include "core/exception.h"
#include "core/pem.h"
#include "core/text.h"
#include "http/authentication.h"
#include "http/http_exception.h"
#include "http/response_reader.h"
#include "net/buffer.h"
#include "net/connect_tunnel.h"
#include "net/exceptions.h"
#include "net/proxy_choice.h"
#include "net/proxy_system.h"
#include "stream/capped_stream.h"
#include "stream/filter_stream.h"
#include "stream/stream.h"

namespace orvex {

namespace {

// Decimal digits worth 1..65535 (leading zeros allowed).
bool ValidPortText(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const std::size_t first = text.find_first_not_of('0');
  if (first == std::string::npos || text.size() - first > 5) return false;
  return std::stoi(text.substr(first)) <= 65535;
}

// Tells the request's progress callback how much of the body was written, from where it began.
class TBodyProgress : public TFilterStream {
 public:
  TBodyProgress(TStream& target, std::int64_t start,
                const std::function<void(std::int64_t)>& report)
      : TFilterStream(target), start_(start), report_(report) {}
  std::size_t Write(const void* data, std::size_t count) override {
    const std::size_t written = target_.Write(data, count);
    report_(target_.Position() - start_);
    return written;
  }

 private:
  std::int64_t start_;
  const std::function<void(std::int64_t)>& report_;
};

}  // namespace

std::int32_t TNetHTTPResponse::StatusCode() const {
  auto blank = StatusLine.find(' ');
  if (blank == std::string::npos) return -1;
  std::string rest = Trim(std::string_view(StatusLine).substr(blank + 1));
  rest = Trim(rest.substr(0, rest.find(' ')));
  return StrToInt32Def(rest, -1);
}

bool TNetHTTPResponse::KeepAlive() {
  if (StatusLine.size() >= 8) {
    std::string version = StatusLine.substr(5, 3);
    if (SameText(version, "1.0")) ResponseVersion = 0;
    if (SameText(version, "1.1")) ResponseVersion = 1;
  }
  if (client_.Connected()) client_.CheckClosed(false);
  return client_.Connected() && HeadAllowsKeepAlive();
}

bool TNetHTTPResponse::HeadAllowsKeepAlive() const {
  if (client_.ProtocolVersion == pv1_1) {
    return !SameText(Trim(Connection), "CLOSE") && !SameText(Trim(ProxyConnection), "CLOSE");
  }
  return SameText(Trim(Connection), "KEEP-ALIVE") || SameText(Trim(ProxyConnection), "KEEP-ALIVE");
}

TNetHTTP::TNetHTTP() = default;

TNetHTTP::~TNetHTTP() {
  try {
    Disconnect();
  } catch (...) {
    // Going away: a failing close changes nothing.
  }
}

TNetIOHandlerStack& TNetHTTP::IO() {
  TNetIOHandlerStack* handler = IOHandler();
  if (!handler) throw ENetException(kTextNotConnected);
  return *handler;
}

void TNetHTTP::LoadTrustAnchors(const std::string& pemFile) {
  trustAnchorsError_.clear();
  std::string text;
  try {
    TFileStream file(pemFile, TFileStream::Mode::OpenRead);
    if (file.Size() > kMaxTrustAnchorFileSize) throw ENetException("too large");
    text.resize(static_cast<std::size_t>(file.Size()));
    if (file.Read(text.data(), text.size()) != text.size()) throw ENetException("short read");
  } catch (const std::exception&) {
    trustAnchorsError_ = "Trust anchors cannot be read from " + pemFile;
    return;
  }
  // PEM, or the binary DER a certificate export writes by default.
  TNetTrustAnchors anchors = DecodeCertificateFile(text);
  if (anchors.empty()) {
    trustAnchorsError_ = "No certificate in " + pemFile;
    return;
  }
  SetTrustAnchors(std::move(anchors));
}

void TNetHTTP::SetCookieManager(TNetCookieManager* manager) {
  if (manager == cookieManager_) return;
  cookieManager_ = manager;
  ownedCookieManager_.reset();
}

void TNetHTTP::Get(const std::string& url, TStream& stream) {
  Get(url, stream, DefaultOptions);
}

void TNetHTTP::Get(const std::string& url, TStream& stream, const TNetHTTPRequestOptions& options) {
  PerformRequest("GET", url, nullptr, &stream, {}, options);
}

void TNetHTTP::PerformRequest(const std::string& method, const std::string& url, TStream* source,
                              TStream* target, const std::vector<std::int16_t>& ignoredCodes,
                              const TNetHTTPRequestOptions& options) {
  redirectCount_ = authRetries_ = authProxyRetries_ = 0;
  authSent_ = false;
  credentialsKept_ = true;
  ResetProxyAnswer();
  closeAfterExchange_ = false;
  std::int64_t start = target ? target->Position() : 0;
  request_.Method = method;
  request_.SourceStream = source;

  // The body goes through the request's cap and progress report on its way to the caller.
  std::unique_ptr<TCappedStream> capped;
  std::unique_ptr<TBodyProgress> progress;
  TStream* stream = target;
  if (stream && options.MaxBodySize >= 0) {
    capped = std::make_unique<TCappedStream>(*stream, start + options.MaxBodySize);
    stream = capped.get();
  }
  if (stream && options.OnProgress) {
    progress = std::make_unique<TBodyProgress>(*stream, start, options.OnProgress);
    stream = progress.get();
  }

  TransferBounds().Start(NowMs(), options.TotalTimeout, options.MinimumRate, options.RateWindow,
                         options.Stop);
  try {
    // A redirect moves on to its location; a retry with credentials asks for the same URL.
    for (std::string target = url;;) {
      ResolveTarget(target);
      SendAndAwaitReply();
      TNetHTTPNextStep next = ReadResponse(IO(), stream, ignoredCodes, &options);
      if (next == nsFollowUrl) {
        if (stream) {
          stream->SetPosition(start);
          stream->SetSize(start);
        }
        authRetries_ = authProxyRetries_ = 0;
        authSent_ = false;
        ResetProxyAnswer();
        target = response_.Location;
        continue;
      }
      if (next == nsAuthRetry) continue;
      break;
    }
  } catch (...) {
    FinishConnection();
    TransferBounds().Stop();
    throw;
  }
  FinishConnection();
  TransferBounds().Stop();
}

void TNetHTTP::SendAndAwaitReply() {
  for (bool retried = false;; retried = true) {
    reusedConnection_ = false;
    responseComplete_ = false;
    try {
      OpenConnection();
      TNetIOHandlerStack& io = IO();
      while (io.Input().Size() == 0) {
        if (io.Fill() == 0) throw ENetConnClosedGracefully(kTextConnClosedGracefully);
      }
      return;
    } catch (const ENetReadTimeout&) {
      throw;  // a silent server is not a closed connection: waiting again would double the wait
    } catch (const ENetException& failure) {
      const bool lost = dynamic_cast<const ENetConnClosedGracefully*>(&failure) ||
                        dynamic_cast<const ENetSocketError*>(&failure) ||
                        dynamic_cast<const ENetClosedSocket*>(&failure);
      // A body to send may have been read already; only requests without one go again.
      if (retried || !reusedConnection_ || !lost || request_.SourceStream) throw;
      DropConnection();
    }
  }
}

TNetHTTPNextStep TNetHTTP::ReadResponse(TNetByteSource& source, TStream* body,
                                        const std::vector<std::int16_t>& ignoredCodes,
                                        const TNetHTTPRequestOptions* options) {
  responseComplete_ = false;
  TNetIOHandlerStack* handler = IOHandler();
  TNetHTTPReader reader(
      source, MaxHeaderLines,
      handler ? handler->MaxLineLength : TNetIOHandlerStack::kDefaultMaxLineLength);
  response_.StatusLine = reader.ReadLine();
  ReadInterimAndFinalHeads(reader);
  return ClassifyResponse(reader, body, ignoredCodes, options);
}

void TNetHTTP::ReadInterimAndFinalHeads(TNetHTTPReader& reader) {
  for (int interim = 0;;) {
    ReadResponseHeaders(reader);
    StoreResponseCookies();
    if (response_.StatusCode() != 100) return;
    // A server could otherwise keep the request waiting with interim replies for good.
    if (++interim > kMaxInterimReplies) {
      throw ENetHTTPInterimLimitExceeded(
          FormatMessage("More than %s interim replies", std::to_string(kMaxInterimReplies)));
    }
    response_.StatusLine = reader.ReadLine();
  }
}

void TNetHTTP::FinishConnection() noexcept {
  // A response not read to its end leaves unknown bytes on the connection: never reuse it.
  try {
    // Bytes after the end of the response are no reply to anything: the connection is out of
    // step with the requests and cannot serve another one (KeepAlive takes in what has arrived).
    if (!responseComplete_ || closeAfterExchange_ || !response_.KeepAlive() ||
        (IOHandler() && IOHandler()->InputBuffer()->Size() > 0)) {
      DropConnection();
    }
  } catch (...) {
    // The exchange's outcome stands; a connection that fails its check is simply dropped.
    try {
      DropConnection();
    } catch (...) {
    }
  }
}

void TNetHTTP::DropConnection() {
  Disconnect();
  // Bytes left unread belong to the closed connection; kept, they would make the client look
  // connected and the next request would go out on the dead socket.
  if (TNetIOHandlerStack* handler = IOHandler()) handler->InputBuffer()->Clear();
}

void TNetHTTP::ResolveTarget(const std::string& url) {
  TNetURI u(url);
  if (!u.Username.empty()) {
    request_.Username = u.Username;
    request_.Password = u.Password;
  }
  currentUri_.Username = request_.Username;
  currentUri_.Password = request_.Password;
  currentUri_.Path = TNetURI::MergePath(currentUri_.Path, u.Path);
  currentUri_.Document = u.Document;
  currentUri_.Params = u.Params;
  if (!u.Host.empty()) currentUri_.Host = u.Host;

  if (!u.Protocol.empty()) {
    currentUri_.Protocol = u.Protocol;
  } else {
    currentUri_.Protocol = SameText(currentUri_.Protocol, "https") ? "https" : "http";
  }

  if (!u.Port.empty()) {
    // Anything but a number in 1..65535 is refused: read leniently, "70000" or "-1" would
    // send the request to another site's port 80.
    if (!ValidPortText(u.Port)) {
      throw ENetURIException(FormatMessage("Invalid port number in URL: %s", u.Port));
    }
    currentUri_.Port = u.Port;
  } else if (SameText(u.Protocol, "http")) {
    currentUri_.Port = "80";
  } else if (SameText(u.Protocol, "https")) {
    currentUri_.Port = "443";
  } else if (currentUri_.Port.empty()) {
    throw ENetUnknownProtocol("Unknown Protocol");
  }

  request_.Target = currentUri_.Path + currentUri_.Document + currentUri_.Params;
  if (request_.Method == "OPTIONS" && SameText(currentUri_.Document, "*")) {
    request_.Target = currentUri_.Document;
  }
  request_.IPVersion = currentUri_.IPVersion = u.IPVersion;

  const std::string& method = request_.Method;
  if ((method == "TRACE" || method == "PUT" || method == "OPTIONS" || method == "DELETE") &&
      ProtocolVersion != pv1_1) {
    throw ENetException("Request method requires HTTP version 1.1");
  }
  request_.SetContentLength(request_.SourceStream ? request_.SourceStream->Size() : -1);

  // An IPv6 literal keeps its brackets in the Host header, where the port follows a ":".
  std::string host =
      currentUri_.IPVersion == Net_IPv6 ? "[" + currentUri_.Host + "]" : currentUri_.Host;
  const bool defaultPort = SameText(currentUri_.Protocol, "https") ? currentUri_.Port == "443"
                                                                   : currentUri_.Port == "80";
  request_.Host = defaultPort ? host : host + ":" + currentUri_.Port;
}

void TNetHTTP::OpenConnection() {
  TNetIOHandlerStack* handler = IOHandler();
  if (handler && handler->Binding() && handler->Binding()->IPVersion() != currentUri_.IPVersion &&
      Connected()) {
    DropConnection();
  }
  if (!ValidPortText(currentUri_.Port)) {
    throw ENetURIException(FormatMessage("Invalid port number in URL: %s", currentUri_.Port));
  }
  const int port = std::stoi(currentUri_.Port);
  const bool tls = SameText(currentUri_.Protocol, "HTTPS");
  // Configured trust that could not be loaded fails every request: never the system's store
  // in its place.
  if (!trustAnchorsError_.empty()) throw ENetCertificateError(trustAnchorsError_);
  // The proxy for this URL, as the setting and the system say; one that cannot be used fails
  // the request rather than being gone around. The system's own lookup (a PAC script,
  // automatic detection) counts inside the connect limit; what it found goes to the log.
  ProxyLookup.clear();
  ProxyLookupError.clear();
  const int connectLimit = ConnectTimeout();
  int lookupMs = 0;
  const ProxyChoice choice = ChooseProxy(ProxySetting, [this, connectLimit, &lookupMs] {
    // Asked once per scheme and host in the client's life (a PAC script or automatic detection
    // may take seconds); every request still says in the log what the answer was.
    const std::string key = LowerCase(currentUri_.Protocol) + "://" + LowerCase(currentUri_.Host);
    auto known = systemProxyAnswers_.find(key);
    if (known == systemProxyAnswers_.end()) {
      SystemProxyAnswer answer;
      if (SystemProxy) {
        answer.proxy = SystemProxy(currentUri_.Protocol, currentUri_.Host);
      } else {
        const bool v6 = currentUri_.Host.find(':') != std::string::npos;
        const std::string host = v6 ? "[" + currentUri_.Host + "]" : currentUri_.Host;
        const auto start = std::chrono::steady_clock::now();
        answer = AskSystemProxy(currentUri_.Protocol + "://" + host + ":" + currentUri_.Port +
                                    currentUri_.Path + currentUri_.Document,
                                currentUri_.Protocol, currentUri_.Host, connectLimit);
        lookupMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count());
      }
      known = systemProxyAnswers_.emplace(key, std::move(answer)).first;
    }
    ProxyLookup = known->second.lookup;
    ProxyLookupError = known->second.lookupError;
    return known->second.proxy;
  });
  if (!choice.error.empty()) throw ENetProxyError(choice.error);
  const std::string proxyHost = choice.proxy ? choice.proxy->host : std::string();
  const int proxyPort = choice.proxy ? choice.proxy->port : 0;
  proxyBasic_.clear();
  if (choice.proxy && !choice.proxy->username.empty()) {
    proxyBasic_ = "Basic " + EncodeBase64(choice.proxy->username + ":" + choice.proxy->password);
  }
  // A kept connection serves only the same host, port, proxy and kind of transport: the
  // settings still say how it was opened.
  if ((!SameText(Host(), currentUri_.Host) || Port() != port || UseTls() != tls ||
       ProxyHost() != proxyHost || ProxyPort() != proxyPort) &&
      Connected()) {
    DropConnection();
  }
  TNetProxyAnswers answers;
  if (choice.proxy) {
    answers = [basic = proxyBasic_, host = proxyHost, logon = Logon] {
      return MakeProxyAuthAnswer(basic, host, logon);
    };
  }
  SetProxy(proxyHost, proxyPort, std::move(answers));
  if (choice.proxy && OnProxy) {
    const bool v6 = proxyHost.find(':') != std::string::npos;
    OnProxy(*this, (v6 ? "[" + proxyHost + "]" : proxyHost) + ":" + std::to_string(proxyPort),
            choice.source);
  } else if (!ProxyLookupError.empty() && OnProxy) {
    // The system's lookup failed in part and the request goes directly: said, with why.
    OnProxy(*this, "", choice.source);
  }
  request_.ConnectionKind = choice.proxy ? (tls ? ckTlsProxy : ckProxy) : (tls ? ckTls : ckDirect);
  SetHost(currentUri_.Host);
  SetPort(port);
  SetUseTls(tls);

  if (ProtocolVersion == pv1_0 && request_.Connection.empty()) request_.Connection = "keep-alive";
  if (request_.AcceptEncoding.find("identity") == std::string::npos) {
    request_.AcceptEncoding += "identity";
  }

  // The connect gets what the lookup left of the limit; a lookup that used it all fails the
  // request, as a connect that took that long would.
  if (connectLimit > 0 && lookupMs > 0) {
    if (lookupMs >= connectLimit) throw ENetConnectTimeout(kTextConnectTimeout);
    struct RestoreLimit {
      TNetHTTP& client;
      int limit;
      ~RestoreLimit() { client.SetConnectTimeout(limit); }
    } restore{*this, connectLimit};
    SetConnectTimeout(connectLimit - lookupMs);
    EnsureConnected();
  } else {
    EnsureConnected();
  }
  SendRequestHead();
  if ((request_.Method == "POST" || request_.Method == "PUT") && request_.SourceStream) {
    IO().Write(*request_.SourceStream, 0, false);
  }
}

void TNetHTTP::EnsureConnected() {
  bool connected = false;
  try {
    if (!response_.KeepAlive()) DropConnection();
    CheckClosed(false);
    connected = Connected();
    // Bytes that came while the connection was idle answer nothing this client asked.
    if (connected && IO().InputBuffer()->Size() > 0) {
      DropConnection();
      connected = false;
    }
  } catch (const ENetException&) {
    // The kept connection broke while idle (a reset, say); nothing was sent on it yet, so a
    // fresh connection serves the request.
    try {
      DropConnection();
    } catch (const ENetException&) {
    }
  }
  reusedConnection_ = connected;
  // The proxy knows a handshake only on the connection it began on.
  if (!connected && proxyHandshakeBound_) throw ENetProxyError(kTextProxyHandshakeBroken);
  if (!connected) {
    SetIPVersion(currentUri_.IPVersion);
    Connect();
  }
}

void TNetHTTP::ResetProxyAnswer() {
  proxyAnswer_.reset();
  proxyAuthorization_.clear();
  proxyHandshakeBound_ = false;
}

void TNetHTTP::AddCookieHeader() {
  // Another origin reached by a redirect gets none of the first host's cookies.
  if (!cookieManager_ || !credentialsKept_) return;
  std::string value = cookieManager_->BuildCookieHeader(currentUri_, false);
  if (!value.empty()) request_.RawHeaders.SetValue("Cookie", value);
}

void TNetHTTP::SendRequestHead() {
  request_.BuildHeaders();
  AddCookieHeader();
  // Plain http through a proxy names the whole URL; the answer to the proxy's 407 goes only to
  // it.
  const bool viaProxy = request_.ConnectionKind == ckProxy;
  if (viaProxy && !proxyAuthorization_.empty()) {
    request_.RawHeaders.SetValue("Proxy-Authorization", proxyAuthorization_);
  }
  const std::string target =
      viaProxy ? currentUri_.Protocol + "://" + request_.Host + request_.Target : request_.Target;
  TNetIOHandlerStack& io = IO();
  io.WriteBufferOpen(-1);
  try {
    io.WriteLn(request_.Method + " " + target + " HTTP/" +
               (ProtocolVersion == pv1_0 ? "1.0" : "1.1"));
    for (const std::string& line : request_.RawHeaders.Lines()) {
      if (!line.empty()) io.WriteLn(line);
    }
    io.WriteLn("");
    io.WriteBufferClose();
  } catch (...) {
    io.WriteBufferCancel();
    throw;
  }
}

void TNetHTTP::ReadResponseHeaders(TNetHTTPReader& reader) {
  response_.RawHeaders.Clear();
  // A head cut short by the peer fails (ENetConnClosedGracefully): taken as complete, it
  // would pass an empty or partial body as a success.
  reader.ReadHeaderLines(&response_.RawHeaders);
  response_.ParseHeaders();
}

void TNetHTTP::StoreResponseCookies() {
  if (!cookieManager_ && AllowCookies) {
    ownedCookieManager_ = std::make_unique<TNetCookieManager>();
    cookieManager_ = ownedCookieManager_.get();
  }
  if (!cookieManager_) return;
  const TNetHeaderList& headers = response_.RawHeaders;
  for (const char* name : {"Set-cookie", "Set-cookie2"}) {
    for (std::size_t i = 0; i < headers.Count(); ++i) {
      if (!SameText(headers.NameOf(i), name)) continue;
      if (name[10] == '2') {
        cookieManager_->AddServerCookie2(headers.ValueOf(i), currentUri_.Host);
      } else {
        cookieManager_->AddServerCookie(headers.ValueOf(i), currentUri_.Host);
      }
    }
  }
}

}  // namespace orvex
