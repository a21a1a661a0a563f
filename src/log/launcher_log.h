#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/log_file.h"

// The launcher's log: one line per event, for the support desk. A line reads
//   2026-12-10 14:03:07.125 +01:00 check url=http://host/app/version.txt status=200 remote=3
// that is the local date, time with milliseconds and offset from UTC, the event's name, then
// key=value fields. A value with a blank, a quote, a backslash or a control character is put in
// double quotes with C escapes (\" \\ \r \n \t \xNN), so every event stays on one line.
// Writing never fails the launcher: a log that cannot be written is simply not written.
namespace orvex {

inline constexpr char kLogFileName[] = "orvex-launcher.log";

// A field of an event: its key and its value as text.
using LogField = std::pair<std::string, std::string>;
using LogFields = std::vector<LogField>;

// "2026-12-10 14:03:07.125 +01:00" (a zone west of UTC reads -05:00).
std::string FormatLogTime(const platform::LocalTimeStamp& time);
// A value as it stands in a line: unchanged when it needs no quotes.
std::string LogValue(std::string_view value);
// The URL with the password of its user part replaced by "***" (http://ana:***@host/).
std::string MaskUrlPassword(std::string_view url);
// The text of a caught failure: the message of an exception, "unknown failure" otherwise.
std::string ExceptionText(const std::exception_ptr& failure);
std::string CurrentExceptionText();

// Where lines go. The file sink appends to a path and rotates it to path + ".1".
class TLogSink {
 public:
  virtual ~TLogSink() = default;
  // The bytes written so far (0 when nothing is there).
  virtual std::int64_t Size() = 0;
  virtual bool Append(const std::string& line) = 0;
  // Moves what was written aside (one old copy kept) and starts afresh.
  virtual bool Rotate() = 0;
};
std::unique_ptr<TLogSink> MakeFileLogSink(std::string path);

class TLauncherLog {
 public:
  using Clock = std::function<platform::LocalTimeStamp()>;
  // At this size the log moves to ".1" before the next line.
  static constexpr std::int64_t kMaxSize = 1 << 20;
  // Lines kept while no sink is set (the data directory is not known yet).
  static constexpr std::size_t kMaxPending = 64;

  TLauncherLog();

  void SetClock(Clock clock) { clock_ = std::move(clock); }
  // Lines from now on go to `sink`, those waiting first. A null sink drops them.
  void SetSink(std::unique_ptr<TLogSink> sink) noexcept;
  // The file sink at `path`.
  void Open(const std::string& path) noexcept;
  // No sink, nothing waiting: events are dropped.
  void Close() noexcept;

  // One line: the time, the event and its fields. Never raises.
  void Write(std::string_view event, const LogFields& fields = {}) noexcept;

 private:
  void Emit(const std::string& line);

  // A download on its own thread writes lines too (its redirects and proxies).
  std::recursive_mutex lock_;
  Clock clock_;
  std::unique_ptr<TLogSink> sink_;
  std::vector<std::string> pending_;
  bool closed_ = false;
};

// The process's log (file set by the updater once the data directory is known).
TLauncherLog& Log();

// Shorthands for fields.
inline LogField Field(std::string key, std::string value) {
  return {std::move(key), std::move(value)};
}
inline LogField Field(std::string key, const char* value) {
  return {std::move(key), std::string(value)};
}
template <typename Number>
requires std::is_arithmetic_v<Number> LogField Field(std::string key, Number value) {
  return {std::move(key), std::to_string(value)};
}

}  // namespace orvex
