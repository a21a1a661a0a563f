// Windows proxy lists and bypass lists, as the user's settings, a PAC script's answer and the
// machine's WinHTTP proxy write them.
#include <gtest/gtest.h>

#include <string>

#include "net/proxy_list.h"

namespace orvex {
namespace {

TEST(ProxyList, NamesTheProxyForTheScheme) {
  struct Case {
    const char* list;
    const char* scheme;
    const char* proxy;
  } cases[] = {
      {"proxy.corp:8080", "https", "http://proxy.corp:8080"},
      {"proxy.corp:8080", "http", "http://proxy.corp:8080"},
      {"proxy.corp", "http", "http://proxy.corp:80"},
      {"http://proxy.corp:3128/", "https", "http://proxy.corp:3128"},
      {"http=web:80;https=tls:443", "https", "http://tls:443"},
      {"http=web:80;https=tls:443", "HTTP", "http://web:80"},
      {"HTTPS=tls:443", "https", "http://tls:443"},
      {"http=web:80", "https", ""},
      {"ftp=f:21;socks=s:1080", "http", ""},
      {"socks=s:1080;all:8080", "http", "http://all:8080"},
      // A scheme's own entry wins over one for every scheme, wherever it stands.
      {"all:8080;https=tls:443", "https", "http://tls:443"},
      // A PAC answer's list: the first usable one.
      {"first:1; second:2", "http", "http://first:1"},
      {"first:1\tsecond:2", "http", "http://first:1"},
      {"DIRECT", "http", ""},
      {"socks://s:1080;h:3", "http", "http://h:3"},
      {"[::1]:3128", "http", "http://[::1]:3128"},
      {"", "http", ""},
      {" ; ;", "http", ""},
      {"https=", "https", ""},
      {"=x:1", "http", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProxyFromList(c.list, c.scheme), c.proxy) << c.list << " for " << c.scheme;
  }
}

TEST(ProxyList, BypassListsReachHostsDirectly) {
  struct Case {
    const char* bypass;
    const char* host;
    bool direct;
  } cases[] = {
      {"<local>", "intranet", true},
      {"<local>", "intranet.corp", false},
      {"<local>", "10.0.0.1", false},
      {"<local>", "[::1]", false},
      {"*.corp", "files.corp", true},
      {"*.corp", "corp", false},
      {"*.CORP", "Files.Corp", true},
      {"10.*", "10.1.2.3", true},
      {"10.*", "110.1.2.3", false},
      {"updates.example.com", "updates.example.com", true},
      {"updates.example.com", "x.updates.example.com", false},
      {"*example*", "www.example.org", true},
      {"a.corp;b.corp", "b.corp", true},
      {"a.corp, b.corp", "b.corp", true},
      {"a.corp b.corp", "b.corp", true},
      {"http://files.corp:8080", "files.corp", true},
      {"[::1]", "[::1]", true},
      {"127.0.0.1", "127.0.0.1", true},
      {"*", "anything.at.all", true},
      {"", "files.corp", false},
      {";;", "files.corp", false},
      {"files.corp", "", false},
      {"f*s.c*p", "files.corp", true},
      {"f*s.c*x", "files.corp", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BypassesProxy(c.bypass, c.host), c.direct) << c.bypass << " for " << c.host;
  }
}

}  // namespace
}  // namespace orvex
