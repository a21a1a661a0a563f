#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/system_proxy.h"

namespace orvex::platform {
namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          length);
  }
  return wide;
}

std::string Narrow(const wchar_t* text) {
  if (!text || !*text) return {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string narrow(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
  narrow.resize(static_cast<std::size_t>(length - 1));
  return narrow;
}

// WinHTTP hands its strings over to be freed with GlobalFree.
std::string Take(LPWSTR& text) {
  std::string narrow = Narrow(text);
  if (text) ::GlobalFree(text);
  text = nullptr;
  return narrow;
}

std::string Failed(const char* step) {
  return std::string(step) + " failed (" + std::to_string(::GetLastError()) + ")";
}

struct Session {
  HINTERNET handle = nullptr;
  ~Session() {
    if (handle) ::WinHttpCloseHandle(handle);
  }
};

// The system's auto-proxy resolver: WPAD and the PAC script run inside WinHTTP, bounded by
// the session's timeouts.
bool AutoProxy(const std::string& url, int timeoutMs, const std::wstring& pacUrl, bool detect,
               SystemProxyLookup& found) {
  Session session;
  session.handle = ::WinHttpOpen(L"orvex-launcher", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                 WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session.handle) {
    found.failure = Failed("WinHttpOpen");
    return false;
  }
  if (timeoutMs > 0 &&
      !::WinHttpSetTimeouts(session.handle, timeoutMs, timeoutMs, timeoutMs, timeoutMs)) {
    found.failure = Failed("WinHttpSetTimeouts");
    return false;
  }
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (!pacUrl.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = pacUrl.c_str();
  }
  if (detect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  const std::wstring target = Wide(url);
  if (!::WinHttpGetProxyForUrl(session.handle, target.c_str(), &options, &info)) {
    // A network without a proxy to detect is the common case, not a failure worth a word.
    if (!(pacUrl.empty() && ::GetLastError() == ERROR_WINHTTP_AUTODETECTION_FAILED)) {
      found.failure = Failed(pacUrl.empty() ? "auto-detect" : "pac");
    }
    return false;
  }
  found.source = pacUrl.empty() ? "auto-detect" : "pac";
  const bool named = info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY;
  std::string proxies = Take(info.lpszProxy);
  std::string bypass = Take(info.lpszProxyBypass);
  if (named) {
    found.proxies = proxies;
    found.bypass = bypass;
  }
  return true;
}

SystemProxyLookup Settle(const std::string& url, int timeoutMs) {
  SystemProxyLookup found;
  found.consulted = true;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
  if (::WinHttpGetIEProxyConfigForCurrentUser(&user)) {
    const std::wstring pacUrl = user.lpszAutoConfigUrl ? user.lpszAutoConfigUrl : L"";
    std::string proxies = Take(user.lpszProxy);
    std::string bypass = Take(user.lpszProxyBypass);
    Take(user.lpszAutoConfigUrl);
    // Automatic configuration first, as the user's settings order it; when it gives nothing,
    // the manual proxy still applies.
    if ((user.fAutoDetect || !pacUrl.empty()) &&
        AutoProxy(url, timeoutMs, pacUrl, user.fAutoDetect, found)) {
      return found;
    }
    if (!proxies.empty()) {
      found.source = "user";
      found.proxies = proxies;
      found.bypass = bypass;
      return found;
    }
  } else if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
    found.failure = Failed("WinHttpGetIEProxyConfigForCurrentUser");
  }
  WINHTTP_PROXY_INFO machine{};
  if (::WinHttpGetDefaultProxyConfiguration(&machine)) {
    std::string proxies = Take(machine.lpszProxy);
    std::string bypass = Take(machine.lpszProxyBypass);
    if (machine.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && !proxies.empty()) {
      found.source = "machine";
      found.proxies = proxies;
      found.bypass = bypass;
      return found;
    }
  } else if (found.failure.empty()) {
    found.failure = Failed("WinHttpGetDefaultProxyConfiguration");
  }
  found.source = "none";
  return found;
}

struct Pending {
  std::mutex lock;
  std::condition_variable done_changed;
  bool done = false;
  SystemProxyLookup found;
};

}  // namespace

SystemProxyLookup LookUpSystemProxy(const std::string& url, int timeoutMs) {
  if (timeoutMs <= 0) return Settle(url, timeoutMs);
  // WinHTTP's timeouts bound each of its steps, not the lookup in all (nor automatic
  // detection's DHCP and DNS queries), and a lookup cannot be cancelled: it runs on a thread of
  // its own that a caller who stops waiting leaves to end alone, sharing only this state.
  auto pending = std::make_shared<Pending>();
  std::thread([pending, url, timeoutMs] {
    SystemProxyLookup found = Settle(url, timeoutMs);
    const std::lock_guard<std::mutex> hold(pending->lock);
    pending->found = std::move(found);
    pending->done = true;
    pending->done_changed.notify_all();
  }).detach();
  std::unique_lock<std::mutex> hold(pending->lock);
  if (!pending->done_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                      [&pending] { return pending->done; })) {
    SystemProxyLookup late;
    late.consulted = true;
    late.source = "none";
    late.failure = "timed out after " + std::to_string(timeoutMs) + " ms";
    return late;
  }
  return pending->found;
}

}  // namespace orvex::platform
