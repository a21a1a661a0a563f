/*
 * Reads Windows-style proxy and bypass lists. ProxyFromList splits the list into entries and keeps
 * those for the wanted scheme or for every scheme, skipping DIRECT and non-http targets. It
 * rebuilds the first usable one of each kind as an http URL with an explicit port. BypassesProxy
 * handles "<local>" on its own and otherwise matches the host against each entry's host part with
 * '*' wildcards. Both split authorities with SplitAuthority and compare without regard to case.
 */
#include "net/proxy_list.h"

#include <cctype>
#include <vector>

namespace orvex {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::vector<std::string> Entries(std::string_view list, std::string_view separators) {
  std::vector<std::string> entries;
  std::string current;
  for (const char c : list) {
    // Runs of separators collapse: "a;;b" gives two entries, and a list of only separators gives
    // none.
    if (separators.find(c) != std::string_view::npos) {
      if (!current.empty()) entries.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) entries.push_back(current);
  return entries;
}

// "[scheme://]host[:port][/]" -> host and port as written ("" when missing).
void SplitAuthority(std::string_view text, std::string& host, std::string& port) {
  const std::size_t scheme = text.find("://");
  if (scheme != std::string_view::npos) text.remove_prefix(scheme + 3);
  text = text.substr(0, text.find('/'));
  std::size_t colon = std::string_view::npos;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    // For a bracketed host the brackets stay in the host; only a ':' right after ']' starts a
    // port.
    if (close != std::string_view::npos && close + 1 < text.size() && text[close + 1] == ':') {
      colon = close + 1;
    }
  } else if (text.find(':') == text.rfind(':')) {
    colon = text.find(':');
  }
  host = std::string(text.substr(0, colon));
  port = colon == std::string_view::npos ? std::string() : std::string(text.substr(colon + 1));
}

// '*' matches any run of characters; everything else itself, without regard to case.
bool WildcardMatch(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    // A mismatch after a '*' lets the star absorb one more character and retries from there. For
    // "*.corp" against "a.corp", the star first takes nothing and fails on 'a', then takes "a" and
    // the rest matches.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

std::string ProxyFromList(std::string_view list, std::string_view scheme) {
  const std::string wanted = Lower(scheme);
  std::string forScheme, forAll;
  for (const std::string& entry : Entries(list, "; \t\r\n")) {
    const std::size_t equals = entry.find('=');
    std::string target = entry;
    if (equals != std::string::npos) {
      // An entry with '=' counts only when its scheme matches; an entry without '=' applies to
      // every scheme.
      if (Lower(entry.substr(0, equals)) != wanted) continue;
      target = entry.substr(equals + 1);
    }
    if (target.empty() || Lower(target) == "direct") continue;
    // Only an http proxy carries our requests: another scheme in the entry is not one.
    const std::size_t sep = target.find("://");
    if (sep != std::string::npos && Lower(target.substr(0, sep)) != "http") continue;
    std::string host, port;
    SplitAuthority(target, host, port);
    if (host.empty()) continue;
    std::string url = "http://" + host + ":" + (port.empty() ? "80" : port);
    std::string& slot = equals != std::string::npos ? forScheme : forAll;
    // The first usable entry of each kind is kept, and a scheme-specific one wins whatever the
    // order of entries.
    if (slot.empty()) slot = url;
  }
  return forScheme.empty() ? forAll : forScheme;
}

bool BypassesProxy(std::string_view bypass, std::string_view host) {
  std::string name = Lower(host);
  // Brackets are removed, so "[::1]" is compared as "::1".
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  }
  if (name.empty()) return false;
  for (const std::string& entry : Entries(bypass, ";, \t\r\n")) {
    const std::string lower = Lower(entry);
    if (lower == "<local>") {
      // "<local>" matches names without a dot or colon: "intranet" is bypassed, but
      // "intranet.corp" and IPv6 literals are not.
      if (name.find('.') == std::string::npos && name.find(':') == std::string::npos) return true;
      continue;
    }
    std::string pattern, port;
    // The entry's port is read and ignored, so "*.corp:8080" matches on any port.
    SplitAuthority(lower, pattern, port);
    if (pattern.size() > 2 && pattern.front() == '[' && pattern.back() == ']') {
      pattern = pattern.substr(1, pattern.size() - 2);
    }
    if (!pattern.empty() && WildcardMatch(pattern, name)) return true;
  }
  return false;
}

}  // namespace orvex
