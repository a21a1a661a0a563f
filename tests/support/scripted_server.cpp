#include "support/scripted_server.h"

#include <algorithm>
#include <stdexcept>

#include "net/stack.h"

namespace orvex::test {
namespace {
constexpr int kSliceMs = 20;  // waits are cut into slices so Stop() is noticed quickly
}

platform::SocketHandle ListenOnLoopback(int& port) {
  TNetStack::AcquireStack();  // starts the platform socket library where one is needed
  const platform::SocketHandle listener = platform::OpenStreamSocket(platform::AddressFamily::IPv4);
  if (listener == platform::kInvalidSocket) {
    TNetStack::ReleaseStack();
    throw std::runtime_error("server: no socket");
  }
  platform::SocketAddress address;
  // Only the address bytes are set here; the port actually bound is read back by LocalAddress
  // below.
  address.bytes[0] = 127;
  address.bytes[3] = 1;
  platform::SetReuseAddress(listener);
  // On any failure both the socket and the library reference are given back before the throw, so
  // the caller is left owning nothing.
  if (platform::BindSocket(listener, address) != 0 || platform::ListenSocket(listener, 16) != 0 ||
      platform::LocalAddress(listener, address) != 0) {
    platform::CloseSocket(listener);
    TNetStack::ReleaseStack();
    throw std::runtime_error("server: cannot listen");
  }
  port = address.port;
  return listener;
}

ScriptedServer::ScriptedServer(std::vector<ServerScript> scripts,
                               std::chrono::milliseconds lifetime)
    : scripts_(std::move(scripts)), deadline_(std::chrono::steady_clock::now() + lifetime) {
  listener_ = ListenOnLoopback(port_);
  thread_ = std::thread([this] { Run(); });
}

ScriptedServer::~ScriptedServer() {
  Stop();
  // Gives back the reference ListenOnLoopback took in the constructor; Stop alone closes only the
  // listener.
  TNetStack::ReleaseStack();
}

void ScriptedServer::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  // Stop can run twice, once by hand and once from the destructor. The joinable and invalid-socket
  // checks make the second call only set the flag.
  if (thread_.joinable()) thread_.join();
  if (listener_ != platform::kInvalidSocket) {
    platform::CloseSocket(listener_);
    listener_ = platform::kInvalidSocket;
  }
}

bool ScriptedServer::Stopping() const {
  std::lock_guard<std::mutex> guard(lock_);
  // The deadline counts as a stop, so every loop that checks Stopping ends once the lifetime is
  // over, even if Stop is never called.
  return stop_ || std::chrono::steady_clock::now() >= deadline_;
}

std::string ScriptedServer::Received(int index) const {
  std::lock_guard<std::mutex> guard(lock_);
  // An index not yet accepted gives an empty string.
  return index < static_cast<int>(received_.size()) ? received_[static_cast<std::size_t>(index)]
                                                    : std::string();
}

int ScriptedServer::Accepted() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(received_.size());
}

bool ScriptedServer::WaitDone(int index, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> guard(lock_);
  // Play signals changed_ when a connection finishes. An index not yet accepted keeps this waiting
  // until its script ends or the timeout passes.
  return changed_.wait_for(guard, timeout, [&] {
    return index < static_cast<int>(done_.size()) && done_[static_cast<std::size_t>(index)];
  });
}

void ScriptedServer::Run() {
  std::vector<std::thread> connections;
  while (!Stopping()) {
    if (platform::WaitReadable(listener_, kSliceMs) != 1) continue;
    platform::SocketHandle s = platform::AcceptSocket(listener_);
    if (s == platform::kInvalidSocket) continue;
    int index;
    {
      std::lock_guard<std::mutex> guard(lock_);
      // The slots are made under the lock before the thread starts, so Received and Play can index
      // them at once.
      index = static_cast<int>(received_.size());
      received_.emplace_back();
      done_.push_back(false);
    }
    connections.emplace_back([this, index, s] { Play(index, s); });
  }
  for (auto& connection : connections) connection.join();
}

void ScriptedServer::Play(int index, platform::SocketHandle s) {
  const ServerScript& script =
      scripts_[std::min(static_cast<std::size_t>(index), scripts_.size() - 1)];
  bool open = true;
  auto receive_some = [&]() -> bool {  // false when the peer closed or the server stops
    while (!Stopping()) {
      int ready = platform::WaitReadable(s, kSliceMs);
      if (ready < 0) return false;
      if (ready == 0) continue;
      char block[4096];
      auto n = platform::ReceiveSome(s, block, sizeof block);
      if (n <= 0) return false;
      std::lock_guard<std::mutex> guard(lock_);
      // Bytes go into the shared buffer under the lock, so Received sees them while the script
      // still runs.
      received_[static_cast<std::size_t>(index)].append(block, static_cast<std::size_t>(n));
      return true;
    }
    return false;
  };
  std::size_t consumed = 0;  // received bytes already matched by an earlier read step
  for (const ServerStep& step : script) {
    // After a close, a reset or a stop, the remaining steps are skipped.
    if (!open || Stopping()) break;
    switch (step.kind) {
      case ServerStep::kSend: {
        std::size_t sent = 0;
        while (sent < step.text.size()) {
          auto n = platform::SendSome(s, step.text.data() + sent, step.text.size() - sent);
          // A failed send ends only this step; the script goes on.
          if (n <= 0) break;
          sent += static_cast<std::size_t>(n);
        }
        break;
      }
      case ServerStep::kPause: {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(step.ms);
        while (!Stopping() && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(std::min(step.ms, kSliceMs)));
        break;
      }
      case ServerStep::kReadUntil:
      case ServerStep::kReadBlankLine: {
        for (;;) {
          std::size_t at;
          {
            std::lock_guard<std::mutex> guard(lock_);
            // The search starts at consumed, so a marker that an earlier step matched is not
            // matched again. For "A\r\n\r\nB\r\n\r\n", two ReadBlankLine steps match at 1 and 6.
            at = received_[static_cast<std::size_t>(index)].find(step.text, consumed);
          }
          if (at != std::string::npos) {
            consumed = at + step.text.size();
            break;
          }
          // If the peer closes or the server stops before the marker comes, the step ends without
          // it.
          if (!receive_some()) break;
        }
        break;
      }
      case ServerStep::kClose: {
        // Shutting down only the sending side lets the peer see the end of the stream while this
        // side can still drain.
        platform::ShutdownSocket(s, 1);
        // Drain briefly: closing with unread bytes would turn the orderly end into a reset.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (std::chrono::steady_clock::now() < until &&
               platform::WaitReadable(s, kSliceMs) != -1) {
          char block[4096];
          // The zero-time wait stops ReceiveSome from blocking after the sliced wait timed out.
          if (platform::WaitReadable(s, 0) != 1) continue;
          auto n = platform::ReceiveSome(s, block, sizeof block);
          if (n <= 0) break;
          std::lock_guard<std::mutex> guard(lock_);
          received_[static_cast<std::size_t>(index)].append(block, static_cast<std::size_t>(n));
        }
        platform::CloseSocket(s);
        open = false;
        break;
      }
      case ServerStep::kReset:
        // An abortive close makes the close send a reset instead of an orderly end.
        platform::SetAbortiveClose(s);
        platform::CloseSocket(s);
        open = false;
        break;
      case ServerStep::kSilent:
        while (!Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
        break;
    }
  }
  // A socket that no step closed is closed plainly once the script ends.
  if (open) platform::CloseSocket(s);
  {
    std::lock_guard<std::mutex> guard(lock_);
    done_[static_cast<std::size_t>(index)] = true;
  }
  changed_.notify_all();
}

}  // namespace orvex::test
