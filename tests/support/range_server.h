#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sockets.h"

namespace orvex::test {

// How a RangeServer answers.
struct RangeServerOptions {
  enum class Ranges {
    kMultipart,  // several ranges in one multipart/byteranges reply
    kFirstOnly,  // a 206 with the first range alone, as many CDNs and object stores do
    kIgnored,    // 200 with the whole file
  };
  Ranges ranges = Ranges::kMultipart;
  std::string etag = "\"v1\"";
  // From this request on (counted from 1 over all connections; 0: never) the file is the
  // replacement, with another ETag.
  int replacedAt = 0;
  std::string replacement;
  // Bytes of blank-free preamble lines before the first delimiter of a multipart reply.
  std::size_t preamble = 0;
  // Every multipart part's range is moved by this many bytes: a part that was not asked.
  std::int64_t partShift = 0;
};

// A loopback HTTP/1.1 server of one file that honours Range (and If-Range against its ETag) as
// the options say, keeping connections open between requests. Records every request head.
class RangeServer {
 public:
  RangeServer(std::string file, RangeServerOptions options = {});
  ~RangeServer();
  RangeServer(const RangeServer&) = delete;
  RangeServer& operator=(const RangeServer&) = delete;

  std::string Url() const;
  std::vector<std::string> Requests() const;
  int Connections() const;

 private:
  void Run();
  void Serve(platform::SocketHandle s);
  std::string Answer(const std::string& head);
  bool Stopping() const;

  std::string file_;
  RangeServerOptions options_;
  platform::SocketHandle listener_ = platform::kInvalidSocket;
  int port_ = 0;
  mutable std::mutex lock_;
  bool stop_ = false;
  int connections_ = 0;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace orvex::test
