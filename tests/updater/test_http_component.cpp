#include <gtest/gtest.h>

#include <memory>

#include "core/exception.h"
#include "shell/form_description.h"
#include "updater/http_component.h"

namespace orvex {
namespace {

TEST(HttpComponent, RegisteredClassMakesAnOwnedClient) {
  RegisterHttpClasses();
  TComponent owner(nullptr);
  TComponent* made = FindComponentClass("TNetHTTP")(&owner);
  auto* component = dynamic_cast<THttpComponent*>(made);
  ASSERT_NE(component, nullptr);
  EXPECT_EQ(component->Owner(), &owner);
  EXPECT_EQ(owner.Components().size(), 1u);
}

TEST(HttpComponent, StoredSettingsOfTheUpdatersClient) {
  THttpComponent component(nullptr);
  TNetHTTP& client = component.Client();
  EXPECT_EQ(client.MaxAuthRetries, 3);
  EXPECT_EQ(client.HTTPOptions, TNetHTTPOptions{hoForceEncodeParams});
  const StoredProperty stored[] = {
      {"Name", std::string("NetHTTPClient")},
      {"MaxAuthRetries", std::int64_t{1}},
      {"AllowCookies", true},
      {"ProxyParams.BasicAuthentication", false},
      {"ProxyParams.ProxyPort", std::int64_t{0}},
      {"Request.ContentLength", std::int64_t{-1}},
      {"Request.ContentRangeEnd", std::int64_t{-1}},
      {"Request.ContentRangeStart", std::int64_t{-1}},
      {"Request.ContentRangeInstanceLength", std::int64_t{-1}},
      {"Request.Accept", std::string("text/html, */*")},
      {"Request.BasicAuthentication", false},
      {"Request.UserAgent", std::string("Mozilla/3.0 (compatible; Orvex Updater)")},
      {"HTTPOptions", std::string("[hoInProcessAuth, hoForceEncodeParams]")},
      {"ConnectTimeout", std::int64_t{15000}},
      {"ReadTimeout", std::int64_t{30000}},
  };
  for (const StoredProperty& property : stored)
    component.SetProperty(property.name, property.value);
  EXPECT_EQ(component.Name(), "NetHTTPClient");
  EXPECT_EQ(client.MaxAuthRetries, 1);
  EXPECT_EQ(client.HTTPOptions, TNetHTTPOptions{hoInProcessAuth | hoForceEncodeParams});
  EXPECT_EQ(client.ConnectTimeout(), 15000);
  EXPECT_EQ(client.ReadTimeout(), 30000);
  EXPECT_EQ(client.Request().ContentLength(), -1);

  EXPECT_THROW(component.SetProperty("NoSuchSetting", true), EReadError);
  EXPECT_THROW(component.SetProperty("HTTPOptions", std::string("[hoBogus]")), EReadError);
  EXPECT_THROW(component.SetProperty("MaxAuthRetries", std::string("one")), EReadError);
  component.SetProperty("ProtocolVersion", std::string("pv1_0"));
  EXPECT_EQ(client.ProtocolVersion, pv1_0);
}

TEST(HttpComponent, TheBoundsAreStoredSettingsOffByDefault) {
  THttpComponent component(nullptr);
  const TNetHTTP& client = component.Client();
  EXPECT_EQ(client.DefaultOptions.TotalTimeout, 0);
  EXPECT_EQ(client.DefaultOptions.MinimumRate, 0);
  EXPECT_EQ(client.DefaultOptions.RateWindow, 0);
  component.SetProperty("TotalTimeout", PropertyValue(std::int64_t{60000}));
  component.SetProperty("MinimumRate", PropertyValue(std::int64_t{1024}));
  component.SetProperty("RateWindow", PropertyValue(std::int64_t{60000}));
  EXPECT_EQ(client.DefaultOptions.TotalTimeout, 60000);
  EXPECT_EQ(client.DefaultOptions.MinimumRate, 1024);
  EXPECT_EQ(client.DefaultOptions.RateWindow, 60000);
}

}  // namespace
}  // namespace orvex
