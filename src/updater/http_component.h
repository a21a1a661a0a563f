#pragma once

#include <memory>
#include <string_view>

#include "http/net_http.h"
#include "shell/component.h"

namespace orvex {

// The HTTP client as a component of a form description: it holds the client and maps the stored
// settings onto it, so the client itself knows nothing of forms.
class THttpComponent : public TComponent {
 public:
  explicit THttpComponent(TComponent* owner);

  TNetHTTP& Client() { return *client_; }

  // Stored settings: MaxAuthRetries, AllowCookies, HandleRedirects, RedirectMaximum,
  // ProtocolVersion, HTTPOptions, MaxHeaderLines, ConnectTimeout, ReadTimeout, TotalTimeout,
  // MinimumRate, RateWindow (the last three: the client's DefaultOptions),
  // ProxyParams.ProxyPort, ProxyParams.BasicAuthentication, Request.Accept, Request.UserAgent,
  // Request.BasicAuthentication, Request.ContentLength, Request.ContentRangeStart,
  // Request.ContentRangeEnd, Request.ContentRangeInstanceLength.
  void SetProperty(std::string_view name, const PropertyValue& value) override;

 private:
  std::unique_ptr<TNetHTTP> client_;
};

// Registers the component under the class name "TNetHTTP", as form descriptions name it.
void RegisterHttpClasses();

}  // namespace orvex
