// Which redirect is followed, where it goes and what it carries.
#include <gtest/gtest.h>

#include <string>

#include "http/redirect_rule.h"

namespace orvex {
namespace {

struct HopCase {
  const char* name;
  const char* from;
  int status;
  const char* location;
  const char* next;  // "" when refused
  bool keep;         // credentials and cookies go along
  int hopsTaken = 0;
  bool keptSoFar = true;
};

TEST(RedirectRule, WhichHopIsFollowedAndWhatItCarries) {
  const HopCase cases[] = {
      {"301 absolute, same origin", "http://h/app/version.txt", 301, "http://h/new/version.txt",
       "http://h/new/version.txt", true},
      {"302 absolute path", "http://h:8080/app/v.txt", 302, "/cdn/v.txt", "http://h:8080/cdn/v.txt",
       true},
      {"303", "http://h/a", 303, "/b", "http://h/b", true},
      {"307 relative to the directory", "https://h/app/v.txt", 307, "next/v.txt",
       "https://h/app/next/v.txt", true},
      {"308 climbing with dots stops at the root", "http://h/a/b/c", 308, "../../../../x",
       "http://h/x", true},
      {"dot segments inside", "http://h/a/b/c", 301, "./d/./e/../f", "http://h/a/b/d/f", true},
      {"query only", "http://h/a/v.txt?x=1", 302, "?y=2", "http://h/a/v.txt?y=2", true},
      {"fragment dropped", "http://h/a", 301, "/b#part", "http://h/b", true},
      {"blanks around the value", "http://h/a", 301, "  /b \t", "http://h/b", true},
      {"default port written out is the same origin", "http://h/a", 301, "http://H:80/b",
       "http://H:80/b", true},
      {"scheme case does not matter", "http://h/a", 301, "HTTP://h/b", "http://h/b", true},
      {"http to https is another origin", "http://h/a", 301, "https://h/a", "https://h/a", false},
      {"another port is another origin", "http://h:81/a", 301, "http://h:82/a", "http://h:82/a",
       false},
      {"another host", "https://h/a", 302, "https://cdn.example/a", "https://cdn.example/a", false},
      {"scheme-relative to another host", "https://h/a", 302, "//cdn.example/x",
       "https://cdn.example/x", false},
      {"user info in the location is dropped", "http://h/a", 301, "http://eve:pw@h/b", "http://h/b",
       true},
      {"back to the first origin after leaving it", "http://h/a", 301, "http://h/c", "http://h/c",
       false, 2, false},
      {"IPv6 literal with port", "http://[::1]:8080/a", 301, "/b", "http://[::1]:8080/b", true},
      {"fifth hop is still followed", "http://h/a", 301, "/b", "http://h/b", true, 4},
      {"sixth hop is refused", "http://h/a", 301, "/b", "", false, 5},
      {"https to http refused", "https://h/a", 301, "http://h/a", "", false},
      {"https to http on another host refused", "https://h/a", 302, "http://cdn.example/a", "",
       false},
      {"scheme-relative keeps https", "https://h/a", 302, "//h/b", "https://h/b", true},
      {"300 is not followed", "http://h/a", 300, "/b", "", false},
      {"304 is not followed", "http://h/a", 304, "/b", "", false},
      {"305 is not followed", "http://h/a", 305, "/b", "", false},
      {"200 with a location is not followed", "http://h/a", 200, "/b", "", false},
      {"empty location", "http://h/a", 301, "", "", false},
      {"blank location", "http://h/a", 301, "   ", "", false},
      {"another scheme", "http://h/a", 301, "ftp://h/a", "", false},
      {"file scheme", "http://h/a", 301, "file:///etc/passwd", "", false},
      {"control character inside", "http://h/a", 301, "/b\r\nX-Evil: 1", "", false},
      {"blank inside", "http://h/a", 301, "/b c", "", false},
      {"port out of range", "http://h/a", 301, "http://h:70000/a", "", false},
      {"port zero", "http://h/a", 301, "http://h:0/a", "", false},
      {"port not a number", "http://h/a", 301, "http://h:8o/a", "", false},
      {"no host", "http://h/a", 301, "http:///a", "", false},
      {"unclosed IPv6 literal", "http://h/a", 301, "http://[::1/a", "", false},
  };
  for (const HopCase& c : cases) {
    SCOPED_TRACE(c.name);
    RedirectFrom from;
    from.url = c.from;
    from.hopsTaken = c.hopsTaken;
    from.credentialsKept = c.keptSoFar;
    const RedirectVerdict verdict = DecideRedirect(from, c.status, c.location);
    EXPECT_EQ(verdict.follow, std::string(c.next) != "");
    if (verdict.follow) {
      EXPECT_EQ(verdict.url, c.next);
      EXPECT_EQ(verdict.keepCredentials, c.keep);
      EXPECT_EQ(verdict.refusal, "");
    } else {
      EXPECT_NE(verdict.refusal, "");
      EXPECT_EQ(verdict.url, "");
    }
  }
}

TEST(RedirectRule, RefusalsSayWhy) {
  RedirectFrom from;
  from.url = "https://h/a";
  EXPECT_EQ(DecideRedirect(from, 301, "http://h/a").refusal, "Redirect from https to http refused");
  from.hopsTaken = 5;
  EXPECT_EQ(DecideRedirect(from, 301, "/b").refusal, "More than 5 redirects");
}

TEST(RedirectRule, Origins) {
  EXPECT_EQ(UrlOrigin("http://Host/a"), "http://host:80");
  EXPECT_EQ(UrlOrigin("HTTPS://u:p@host:0443/a?q"), "https://host:443");
  EXPECT_EQ(UrlOrigin("http://[::1]:81"), "http://[::1]:81");
  EXPECT_EQ(UrlOrigin("ftp://host/"), "");
  EXPECT_EQ(UrlOrigin("/relative"), "");
}

}  // namespace
}  // namespace orvex
