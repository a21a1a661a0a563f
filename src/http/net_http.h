#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "http/cookie_manager.h"
#include "http/header_info.h"
#include "http/proxy_auth_answer.h"
#include "http/request_options.h"
#include "http/uri.h"
#include "net/byte_source.h"
#include "net/proxy_system.h"
#include "net/tcp_client.h"

namespace orvex {

class TStream;
class TNetHTTP;
class TNetHTTPReader;

enum TNetHTTPProtocolVersion { pv1_0, pv1_1 };
enum TNetHTTPOption { hoInProcessAuth = 1, hoKeepOrigProtocol = 2, hoForceEncodeParams = 4 };
using TNetHTTPOptions = unsigned;
enum TNetHTTPNextStep { nsFollowUrl, nsDone, nsAuthRetry };
enum TNetHTTPConnectionKind { ckDirect, ckTls, ckProxy, ckTlsProxy };

class TNetHTTPRequest : public TNetRequestHeaderInfo {
 public:
  // The request line's target: path, document and query of the URL being fetched.
  std::string Target;
  std::string Method;
  TStream* SourceStream = nullptr;
  TNetHTTPConnectionKind ConnectionKind = ckDirect;
  TNetIPVersion IPVersion = Net_IPv4;
};

class TNetHTTPResponse : public TNetResponseHeaderInfo {
 public:
  explicit TNetHTTPResponse(TNetHTTP& client) : client_(client) {}

  std::string StatusLine;
  // From the status line on each call; -1 when it holds no number.
  std::int32_t StatusCode() const;
  // Whether the connection may serve the next request; worked out afresh on each call.
  bool KeepAlive();
  int ResponseVersion = 1;
  // What the head alone says about keeping the connection under the client's protocol version.
  bool HeadAllowsKeepAlive() const;

 private:
  TNetHTTP& client_;
};

// Only the fields the client consults; the launcher never uses a proxy.
struct TNetProxyConnectionInfo {
  std::string ProxyServer;
  int ProxyPort = 0;
  std::string ProxyUsername, ProxyPassword;
  bool BasicAuthentication = false;
  std::unique_ptr<TNetAuthentication> Authentication;
};

// The HTTP/1.1 client: GET of an URL into a stream over plain TCP or TLS (https://),
// with cookies and Basic authentication. Get returns only for a success (2xx without Location);
// every other outcome raises, an error status as ENetHTTPProtocolException with the body as
// ErrorMessage.
class TNetHTTP : public TNetTCPClient {
 public:
  TNetHTTP();
  ~TNetHTTP() override;

  // A GET held to DefaultOptions.
  void Get(const std::string& url, TStream& stream);
  void Get(const std::string& url, TStream& stream, const TNetHTTPRequestOptions& options);
  void PerformRequest(const std::string& method, const std::string& url, TStream* source,
                      TStream* stream, const std::vector<std::int16_t>& ignoredCodes,
                      const TNetHTTPRequestOptions& options = {});

  std::int32_t MaxAuthRetries = 3;
  bool AllowCookies = true;
  // With HandleRedirects, 301, 302, 303, 307 and 308 are followed as the redirect rule allows
  // (http/redirect_rule.h): at most RedirectMaximum hops, never from https to http, and without
  // the URL's credentials or the cookies once a hop leaves the first origin. A refused one fails
  // the request (ENetHTTPRedirectRefused).
  bool HandleRedirects = false;
  std::int32_t RedirectMaximum = 15;
  TNetHTTPProtocolVersion ProtocolVersion = pv1_1;
  TNetHTTPOptions HTTPOptions = hoForceEncodeParams;
  // More header lines than this in one response head fail the request.
  std::int32_t MaxHeaderLines = 255;
  // What a request made without options of its own is held to (the stored settings
  // TotalTimeout, MinimumRate and RateWindow land here).
  TNetHTTPRequestOptions DefaultOptions;
  // Interim "100" replies taken before a final one; one more fails the request.
  static constexpr int kMaxInterimReplies = 5;
  TNetProxyConnectionInfo ProxyParams;
  // How requests reach their server: "none" (directly), "system" (the proxy the system names,
  // SystemProxy) or "http://[user:password@]host:port". Plain http goes to the proxy with the
  // absolute URL; https through a CONNECT tunnel. A 407 is answered with the logged-on user's
  // Negotiate or NTLM handshake (Logon) on one kept connection, or with Basic from the proxy
  // URL's credentials, once a request and only when the proxy offers Basic.
  std::string ProxySetting = "none";
  // The logon handshake a proxy's 407 gets (empty: none, as on Linux); tests script their own.
  TLogonStart Logon = PlatformLogonStart();
  // The system's answer for "system" (null: net/proxy_system.h's); tests put their own here.
  // Either is asked once per URL scheme and host for the client's life.
  std::function<std::string(std::string_view scheme, std::string_view host)> SystemProxy;
  // What the system's own settings gave for the current request ("" where they were not read,
  // as with the environment): where the answer came from, and why a step failed.
  std::string ProxyLookup, ProxyLookupError;

  // https:// trust: SetTrustAnchors (DER certificates, the only ones trusted; none: the system's
  // store) or LoadTrustAnchors, which reads them from a PEM or DER file. A file that cannot be read
  // or holds no certificate makes every request fail (ENetCertificateError with
  // TrustAnchorsError()) instead of falling back to the system's store.
  static constexpr std::int64_t kMaxTrustAnchorFileSize = 1024 * 1024;
  void LoadTrustAnchors(const std::string& pemFile);
  const std::string& TrustAnchorsError() const { return trustAnchorsError_; }

  TNetHTTPRequest& Request() { return request_; }
  TNetHTTPResponse& Response() { return response_; }
  const TNetURI& CurrentUri() const { return currentUri_; }
  // The absolute URL of the request in flight, without user info.
  std::string CurrentUrl() const;
  std::int32_t ResponseCode() const { return response_.StatusCode(); }
  std::int32_t RedirectCount() const { return redirectCount_; }
  std::int32_t AuthRetries() const { return authRetries_; }

  TNetCookieManager* CookieManager() const { return cookieManager_; }
  // An outside manager is not owned; assigning one releases a manager the client made.
  void SetCookieManager(TNetCookieManager* manager);
  bool OwnsCookieManager() const { return ownedCookieManager_ != nullptr; }

  // Called with the response's header lines; setting `proceed` false skips the body.
  std::function<void(TNetHTTP& sender, const TNetHeaderList& headers, bool& proceed)>
      OnHeadersAvailable;
  std::function<void(TNetHTTP& sender, std::string& dest, int numRedirect, bool& handled,
                     std::string& method)>
      OnRedirect;
  // Told the proxy a request goes through (host:port, and where the choice came from:
  // "setting" or "system") before it connects; not called for a direct connection.
  std::function<void(TNetHTTP& sender, const std::string& proxy, const std::string& source)>
      OnProxy;
  std::function<void(TNetHTTP& sender, TNetAuthenticationClass& authClass,
                     const TNetHeaderList& authInfo)>
      OnSelectAuthorization;
  std::function<void(TNetHTTP& sender, TNetAuthentication& authentication, bool& handled)>
      OnAuthorization;

  // Protocol steps, public so that tests can drive them one at a time.
  // Makes `url` (absolute, or relative to the current one) the current URL: Request().Target
  // becomes its path and query, and the Host header and credentials follow it.
  void ResolveTarget(const std::string& url);
  void OpenConnection();
  void SendRequestHead();
  // Reads one reply from `source` to the request for the current URL: the status line, interim
  // replies, the head and its cookies, then the body into `body` (null: none wanted) or the
  // failure it makes. The result says whether to follow Response().Location or to send the
  // request again with credentials. Nothing here connects, sends or closes.
  // `options` (null: none) says what the announced length must pass before a success's body.
  TNetHTTPNextStep ReadResponse(TNetByteSource& source, TStream* body,
                                const std::vector<std::int16_t>& ignoredCodes,
                                const TNetHTTPRequestOptions* options = nullptr);
  bool PrepareAuthorization();
  bool PrepareProxyAuthorization();

 protected:
  void DoOnDisconnected() override;

 private:
  friend class TNetHTTPResponse;

  void EnsureConnected();
  // Sends the request and waits for the first byte of the reply. A kept connection that ends
  // before any byte came (the server closed it while idle) gets the request once more on a new
  // connection.
  void SendAndAwaitReply();
  void ReadInterimAndFinalHeads(TNetHTTPReader& reader);
  void ReadResponseHeaders(TNetHTTPReader& reader);
  void StoreResponseCookies();
  TNetHTTPNextStep ClassifyResponse(TNetHTTPReader& reader, TStream* body,
                                    const std::vector<std::int16_t>& ignoredCodes,
                                    const TNetHTTPRequestOptions* options);
  // The end of every exchange: keeps the connection only when it is clean and may be reused.
  void FinishConnection() noexcept;
  // Disconnects and forgets unread bytes.
  void DropConnection();
  void AddCookieHeader();
  // Error and skipped bodies are read off into memory of their own: never the caller's stream.
  void FailWithBody(TNetHTTPReader& reader, const std::vector<std::int16_t>& ignoredCodes);
  // Reads a body of no further use up to a small cap into `text` (may be null); false when it
  // was longer, its rest left unread on a connection now dropped.
  bool DiscardBody(TNetHTTPReader& reader, std::string* text);
  void ReadBody(TNetHTTPReader& reader, TStream& target);
  bool AskRedirect(std::string& location, std::string& method, int count);
  // A redirect under HandleRedirects: the rule's verdict, then the handler's say.
  TNetHTTPNextStep FollowRedirect(TNetHTTPReader& reader,
                                  const std::vector<std::int16_t>& ignoredCodes);
  // Reads off a redirect's body with a short wait; one that fails drops the connection instead.
  void DiscardRedirectBody(TNetHTTPReader& reader);
  TNetIOHandlerStack& IO();

  TNetURI currentUri_;
  TNetHTTPRequest request_;
  TNetHTTPResponse response_{*this};
  TNetCookieManager* cookieManager_ = nullptr;
  std::unique_ptr<TNetCookieManager> ownedCookieManager_;
  std::int32_t redirectCount_ = 0;
  std::int32_t authRetries_ = 0;
  std::int32_t authProxyRetries_ = 0;
  // The request in flight already went out again with credentials after a 401.
  bool authSent_ = false;
  // The request in flight still carries the URL's credentials and the cookies: no redirect has
  // left the first URL's origin.
  bool credentialsKept_ = true;
  // The current response was read off the connection to its end.
  bool responseComplete_ = true;
  // A handler declined the body: the connection is closed at the end of the exchange.
  bool closeAfterExchange_ = false;
  // The request in flight went out on a connection kept from an earlier one.
  bool reusedConnection_ = false;
  std::string trustAnchorsError_;
  // The system's proxy answers by "scheme://host" (lower case), asked once each.
  std::map<std::string, SystemProxyAnswer> systemProxyAnswers_;
  // Forgets the answer to the proxy's 407 replies: a new request or a redirect's hop starts
  // afresh.
  void ResetProxyAnswer();
  // "Basic ..." from the proxy URL's credentials (empty: none).
  std::string proxyBasic_;
  // What answers the 407 replies of plain http through the proxy for the request in flight,
  // and the Proxy-Authorization it gave for the next request (empty: none).
  std::unique_ptr<TNetProxyAnswer> proxyAnswer_;
  std::string proxyAuthorization_;
  // The next request goes on with a handshake bound to the current connection.
  bool proxyHandshakeBound_ = false;
};

}  // namespace orvex
