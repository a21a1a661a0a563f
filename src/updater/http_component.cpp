/*
 * Wraps a TNetHTTP, created with the component, and applies settings read from a form description
 * onto it by property name, handing unknown names on to TComponent. The helpers convert stored
 * values: numbers must fit in 32 bits, while an enumeration or a set may be stored either as its
 * ordinal or as its identifiers. A value out of range raises EReadError "Invalid property value".
 * RegisterHttpClasses installs a factory that builds the component when a form description names
 * the class "TNetHTTP".
 */
#include "updater/http_component.h"

#include <limits>

#include "core/exception.h"
#include "core/text.h"
#include "shell/form_description.h"

namespace orvex {

namespace {

// 3000000000 exceeds 2147483647, so it raises instead of wrapping to a negative number.
std::int32_t AsInt32(const PropertyValue& value) {
  std::int64_t number = PropertyAsInt(value);
  if (number < std::numeric_limits<std::int32_t>::min() ||
      number > std::numeric_limits<std::int32_t>::max()) {
    throw EReadError("Invalid property value");
  }
  return static_cast<std::int32_t>(number);
}

// Enumerations and sets are stored either as their ordinal or as their identifiers.
TNetHTTPProtocolVersion AsProtocolVersion(const PropertyValue& value) {
  if (std::holds_alternative<std::string>(value)) {
    const std::string& text = PropertyAsText(value);
    if (SameText(text, "pv1_0")) return pv1_0;
    if (SameText(text, "pv1_1")) return pv1_1;
    throw EReadError("Invalid property value");
  }
  std::int64_t ordinal = PropertyAsInt(value);
  // Only the ordinals of pv1_0 and pv1_1 are accepted; any other number raises.
  if (ordinal != pv1_0 && ordinal != pv1_1) throw EReadError("Invalid property value");
  return static_cast<TNetHTTPProtocolVersion>(ordinal);
}

TNetHTTPOptions AsOptions(const PropertyValue& value) {
  if (!std::holds_alternative<std::string>(value)) {
    std::int64_t bits = PropertyAsInt(value);
    // A numeric set is taken as the bits themselves, and only 0 through 7 passes.
    if (bits < 0 || bits > 7) throw EReadError("Invalid property value");
    return static_cast<TNetHTTPOptions>(bits);
  }
  TNetHTTPOptions options = 0;
  std::string text = PropertyAsText(value);
  // Turning brackets and commas into spaces lets "[hoInProcessAuth, hoKeepOrigProtocol]" split at
  // spaces. The empty names left by doubled spaces are skipped, so "[]" yields no options.
  for (char& c : text) {
    if (c == '[' || c == ']' || c == ',') c = ' ';
  }
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto end = text.find(' ', begin);
    if (end == std::string::npos) end = text.size();
    std::string name = text.substr(begin, end - begin);
    // SameText compares the names, so "hoinprocessauth" is accepted too.
    if (SameText(name, "hoInProcessAuth")) {
      options |= hoInProcessAuth;
    } else if (SameText(name, "hoKeepOrigProtocol")) {
      options |= hoKeepOrigProtocol;
    } else if (SameText(name, "hoForceEncodeParams")) {
      options |= hoForceEncodeParams;
    } else if (!name.empty()) {
      // One unknown name rejects the whole set rather than dropping that name.
      throw EReadError("Invalid property value");
    }
    begin = end + 1;
  }
  return options;
}

}  // namespace

THttpComponent::THttpComponent(TComponent* owner)
    : TComponent(owner), client_(std::make_unique<TNetHTTP>()) {}

void THttpComponent::SetProperty(std::string_view name, const PropertyValue& value) {
  TNetHTTP& client = *client_;
  if (name == "MaxAuthRetries") {
    client.MaxAuthRetries = AsInt32(value);
  } else if (name == "AllowCookies") {
    client.AllowCookies = PropertyAsBool(value);
  } else if (name == "HandleRedirects") {
    client.HandleRedirects = PropertyAsBool(value);
  } else if (name == "RedirectMaximum") {
    client.RedirectMaximum = AsInt32(value);
  } else if (name == "ProtocolVersion") {
    client.ProtocolVersion = AsProtocolVersion(value);
  } else if (name == "HTTPOptions") {
    client.HTTPOptions = AsOptions(value);
  } else if (name == "MaxHeaderLines") {
    client.MaxHeaderLines = AsInt32(value);
  } else if (name == "ConnectTimeout") {
    client.SetConnectTimeout(AsInt32(value));
  } else if (name == "ReadTimeout") {
    client.SetReadTimeout(AsInt32(value));
  } else if (name == "TotalTimeout") {
    client.DefaultOptions.TotalTimeout = AsInt32(value);
  } else if (name == "MinimumRate") {
    client.DefaultOptions.MinimumRate = AsInt32(value);
  } else if (name == "RateWindow") {
    client.DefaultOptions.RateWindow = AsInt32(value);
  } else if (name == "ProxyParams.ProxyPort") {
    client.ProxyParams.ProxyPort = AsInt32(value);
  } else if (name == "ProxyParams.BasicAuthentication") {
    client.ProxyParams.BasicAuthentication = PropertyAsBool(value);
  } else if (name == "Request.Accept") {
    client.Request().Accept = PropertyAsText(value);
  } else if (name == "Request.UserAgent") {
    client.Request().UserAgent = PropertyAsText(value);
  } else if (name == "Request.BasicAuthentication") {
    client.Request().BasicAuthentication = PropertyAsBool(value);
  } else if (name == "Request.ContentLength") {
    // The Request content-length and range values take the full 64-bit integer, without the 32-bit
    // check that AsInt32 applies.
    client.Request().SetContentLength(PropertyAsInt(value));
  } else if (name == "Request.ContentRangeStart") {
    client.Request().ContentRangeStart = PropertyAsInt(value);
  } else if (name == "Request.ContentRangeEnd") {
    client.Request().ContentRangeEnd = PropertyAsInt(value);
  } else if (name == "Request.ContentRangeInstanceLength") {
    client.Request().ContentRangeInstanceLength = PropertyAsInt(value);
  } else {
    TComponent::SetProperty(name, value);
  }
}

void RegisterHttpClasses() {
  RegisterComponentClass("TNetHTTP", [](TComponent* owner) -> TComponent* {
    return new THttpComponent(owner);  // owned by `owner` through the component model
  });
}

}  // namespace orvex
