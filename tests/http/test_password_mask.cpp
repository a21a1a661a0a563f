// The log hides a URL's password where the client finds it: whatever the client would send as
// the password never shows in a log line, and the host it would reach still does.
#include <gtest/gtest.h>

#include <string>

#include "http/uri.h"
#include "log/launcher_log.h"

namespace orvex {
namespace {

TEST(PasswordMask, HidesWhatTheClientSendsAsThePassword) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://ana:pa?ss#word@host/", "http://ana:***@host/"},
      {"http://ana:pa#ss@host/app/", "http://ana:***@host/app/"},
      {"http://ana:p%40ss%2Fw%3Frd@host/", "http://ana:***@host/"},
      {"https://ana:pa?ss@host:8443/app/?a=1#top", "https://ana:***@host:8443/app/?a=1#top"},
      {"http://ana:pass@host?x=1", "http://ana:***@host?x=1"},
      {"http://ana:secret@host", "http://ana:***@host"},
      {"http://ana:secret@host\\app\\", "http://ana:***@host\\app\\"},
      // The client's authority runs to the first slash: what follows a "?" is still in it.
      {"http://host?next=a:b@c/", "http://host?next=a:***@c/"},
      {"http://host/a?b:c@d", "http://host/a?b:c@d"},
      {"http://ana@host/?p:q@r", "http://ana@host/?p:q@r"},
  };
  for (const auto& [url, masked] : cases) {
    SCOPED_TRACE(url);
    const std::string logged = MaskUrlPassword(url);
    EXPECT_EQ(logged, masked);
    const TNetURI sent(url);
    if (!sent.Password.empty()) {
      EXPECT_EQ(logged.find(sent.Password), std::string::npos) << sent.Password;
    }
    EXPECT_NE(logged.find(sent.Host), std::string::npos) << sent.Host;
  }
}

}  // namespace
}  // namespace orvex
