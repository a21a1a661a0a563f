/*
 * Serves one file over loopback HTTP/1.1 with byte ranges, following what the options choose. A
 * listener thread, started in the constructor, accepts connections and gives each its own thread.
 * That thread takes request heads ending in a blank line and answers them one after another on the
 * same connection. Answer records each head under lock_, picks the file or its replacement by
 * request count, and builds a 200, 206 or 416 reply from the Range and If-Range headers. The
 * destructor sets stop_, joins the listener thread, which first joins the connection threads, then
 * closes the listener and gives back the socket library reference.
 */
#include "support/range_server.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "net/stack.h"
#include "support/scripted_server.h"

namespace orvex::test {
namespace {

// Socket waits are cut into slices this long, so stop_ is checked at least this often.
constexpr int kSliceMs = 20;

std::string HeaderValue(const std::string& head, const std::string& name) {
  std::size_t at = 0;
  // The search starts only after a CR LF, so the request line is never matched. Names are compared
  // case by case, and the value runs to the next CR LF with leading spaces dropped: "Range:
  // bytes=0-9" gives "bytes=0-9".
  while ((at = head.find("\r\n", at)) != std::string::npos) {
    at += 2;
    // The size check leaves room for the colon that must follow the name.
    if (head.size() - at > name.size() && head.compare(at, name.size(), name) == 0 &&
        head[at + name.size()] == ':') {
      const std::size_t start = head.find_first_not_of(' ', at + name.size() + 1);
      return head.substr(start, head.find("\r\n", start) - start);
    }
  }
  return {};
}

struct Span {
  std::int64_t first;
  std::int64_t last;
};

// "bytes=a-b,c-,-n" against a file of `size` bytes; empty when any range is unusable.
std::vector<Span> ParseRanges(const std::string& value, std::int64_t size) {
  std::vector<Span> spans;
  if (value.rfind("bytes=", 0) != 0) return {};
  std::size_t at = 6;
  // The loop runs once more after the last comma, so a trailing comma gives an empty item with no
  // dash, and the whole header is refused.
  while (at <= value.size()) {
    const std::size_t comma = std::min(value.find(',', at), value.size());
    const std::string item = value.substr(at, comma - at);
    const std::size_t dash = item.find('-');
    if (dash == std::string::npos) return {};
    const std::string a = item.substr(0, dash);
    const std::string b = item.substr(dash + 1);
    Span span{};
    if (a.empty()) {
      // A suffix range asks for the last n bytes, with n capped at the size. On 100 bytes "-30"
      // gives 70-99, and "-0" gives 100-99, which is refused below.
      const std::int64_t n = std::min<std::int64_t>(std::stoll(b), size);
      span = {size - n, size - 1};
    } else {
      span.first = std::stoll(a);
      // An open end, or one past the file, is clipped to the last byte: "90-200" on 100 bytes
      // gives 90-99.
      span.last = b.empty() ? size - 1 : std::min<std::int64_t>(std::stoll(b), size - 1);
    }
    // A reversed span, or one starting at or past the end (as any range does on an empty file),
    // fails the whole header, and Answer turns that into a 416.
    if (span.first > span.last || span.first >= size) return {};
    spans.push_back(span);
    at = comma + 1;
  }
  return spans;
}

std::string ContentRange(const Span& span, std::int64_t size) {
  return "bytes " + std::to_string(span.first) + "-" + std::to_string(span.last) + "/" +
         std::to_string(size);
}

}  // namespace

RangeServer::RangeServer(std::string file, RangeServerOptions options)
    : file_(std::move(file)), options_(std::move(options)) {
  // ListenOnLoopback fills port_ before the thread starts, so Url works as soon as the constructor
  // returns.
  listener_ = ListenOnLoopback(port_);
  thread_ = std::thread([this] { Run(); });
}

RangeServer::~RangeServer() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
  }
  // The join comes before the close, so no accept runs on a closed listener. Each connection
  // thread sees stop_ within one slice, so the join ends.
  thread_.join();
  platform::CloseSocket(listener_);
  TNetStack::ReleaseStack();
}

std::string RangeServer::Url() const {
  // The path is fixed; the server sends the same file whatever path a request names.
  return "http://127.0.0.1:" + std::to_string(port_) + "/AppRunner.tmp";
}

std::vector<std::string> RangeServer::Requests() const {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

int RangeServer::Connections() const {
  std::lock_guard<std::mutex> guard(lock_);
  return connections_;
}

bool RangeServer::Stopping() const {
  std::lock_guard<std::mutex> guard(lock_);
  return stop_;
}

void RangeServer::Run() {
  std::vector<std::thread> connections;
  while (!Stopping()) {
    // A timeout or a failed wait just loops back to check the stop flag.
    if (platform::WaitReadable(listener_, kSliceMs) != 1) continue;
    platform::SocketHandle s = platform::AcceptSocket(listener_);
    if (s == platform::kInvalidSocket) continue;
    {
      std::lock_guard<std::mutex> guard(lock_);
      ++connections_;
    }
    connections.emplace_back([this, s] { Serve(s); });
  }
  for (auto& connection : connections) connection.join();
}

void RangeServer::Serve(platform::SocketHandle s) {
  std::string received;
  while (!Stopping()) {
    // Heads are taken from the buffer one at a time, so pipelined requests are answered in order;
    // request bodies are never read.
    const std::size_t end = received.find("\r\n\r\n");
    if (end == std::string::npos) {
      const int ready = platform::WaitReadable(s, kSliceMs);
      if (ready < 0) break;
      if (ready == 0) continue;
      char block[4096];
      const auto n = platform::ReceiveSome(s, block, sizeof block);
      if (n <= 0) break;
      received.append(block, static_cast<std::size_t>(n));
      continue;
    }
    // The head keeps its last CR LF so HeaderValue finds the end of the last header; the blank
    // line after it is dropped.
    const std::string head = received.substr(0, end + 2);
    received.erase(0, end + 4);
    const std::string answer = Answer(head);
    std::size_t sent = 0;
    while (sent < answer.size()) {
      const auto n = platform::SendSome(s, answer.data() + sent, answer.size() - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    // A failed send closes the connection instead of going on after a half-sent reply.
    if (sent < answer.size()) break;
  }
  platform::CloseSocket(s);
}

std::string RangeServer::Answer(const std::string& head) {
  int index;
  {
    std::lock_guard<std::mutex> guard(lock_);
    requests_.push_back(head);
    index = static_cast<int>(requests_.size());
  }
  // The index counts from 1 over all connections. With replacedAt 3, requests 1 and 2 get file_,
  // and from 3 on they get the replacement, whose ETag gains "-replaced". An If-Range with the old
  // ETag then gets the whole new file.
  const bool replaced = options_.replacedAt > 0 && index >= options_.replacedAt;
  const std::string& file = replaced ? options_.replacement : file_;
  const std::string etag = replaced ? options_.etag + "-replaced" : options_.etag;
  const auto size = static_cast<std::int64_t>(file.size());
  const std::string common =
      "ETag: " + etag + "\r\nLast-Modified: Sun, 13 Dec 2026 10:00:00 GMT\r\n";
  auto whole = [&] {
    return "HTTP/1.1 200 OK\r\n" + common + "Content-Length: " + std::to_string(size) + "\r\n\r\n" +
           file;
  };
  const std::string range = HeaderValue(head, "Range");
  const std::string ifRange = HeaderValue(head, "If-Range");
  // If-Range is compared as a whole ETag string, so a date or an old tag gets a full 200.
  if (range.empty() || options_.ranges == RangeServerOptions::Ranges::kIgnored ||
      (!ifRange.empty() && ifRange != etag)) {
    return whole();
  }
  const std::vector<Span> spans = ParseRanges(range, size);
  if (spans.empty()) {
    return "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(size) +
           "\r\nContent-Length: 0\r\n\r\n";
  }
  auto bytes = [&](const Span& span) {
    return file.substr(static_cast<std::size_t>(span.first),
                       static_cast<std::size_t>(span.last - span.first + 1));
  };
  // kFirstOnly answers with a single-part 206 holding only the first span, even when several were
  // asked.
  if (spans.size() == 1 || options_.ranges == RangeServerOptions::Ranges::kFirstOnly) {
    const std::string body = bytes(spans.front());
    return "HTTP/1.1 206 Partial Content\r\n" + common +
           "Content-Range: " + ContentRange(spans.front(), size) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  const std::string boundary = "00000000000000000042";
  std::string body;
  // Preamble lines hold at most 1000 bytes, each followed by CR LF: preamble 2500 gives lines of
  // 1000, 1000 and 500 p's before the first delimiter.
  for (std::size_t left = options_.preamble; left > 0;) {
    const std::size_t line = std::min<std::size_t>(left, 1000);
    body += std::string(line, 'p') + "\r\n";
    left -= line;
  }
  for (Span span : spans) {
    // The shift is applied before bytes() and ContentRange, so a part's header and its bytes agree
    // with each other but not with the request: with partShift 5, a request for 0-9 is sent as
    // 5-14.
    span.first += options_.partShift;
    span.last += options_.partShift;
    body += "\r\n--" + boundary + "\r\nContent-Type: application/java-archive\r\nContent-Range: " +
            ContentRange(span, size) + "\r\n\r\n" + bytes(span);
  }
  // The closing delimiter ends in two dashes, and Content-Length counts the whole body, preamble
  // included.
  body += "\r\n--" + boundary + "--\r\n";
  return "HTTP/1.1 206 Partial Content\r\n" + common +
         "Content-Type: multipart/byteranges; boundary=" + boundary +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace orvex::test
