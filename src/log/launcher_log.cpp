#include "log/launcher_log.h"

#include <cstdio>

#include "core/url_authority.h"
#include "platform/files.h"

namespace orvex {

namespace {

class FileLogSink : public TLogSink {
 public:
  explicit FileLogSink(std::string path) : path_(std::move(path)) {}
  std::int64_t Size() override {
    const std::int64_t size = platform::FileLength(path_);
    return size < 0 ? 0 : size;
  }
  bool Append(const std::string& line) override { return platform::AppendToFile(path_, line); }
  bool Rotate() override {
    const std::string old = path_ + ".1";
    platform::RemoveFile(old);
    return platform::RenameFile(path_, old);
  }

 private:
  std::string path_;
};

platform::LocalTimeStamp SystemClock() {
  platform::LocalTimeStamp now;
  platform::CurrentLocalTime(now);  // a clock that cannot be read leaves zeros: still a line
  return now;
}

bool NeedsQuotes(std::string_view value) {
  if (value.empty()) return true;
  for (unsigned char c : value) {
    if (c <= 0x20 || c == '"' || c == '\\' || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

std::string FormatLogTime(const platform::LocalTimeStamp& t) {
  const int offset = t.offsetMinutes < 0 ? -t.offsetMinutes : t.offsetMinutes;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d %c%02d:%02d", t.year,
                t.month, t.day, t.hour, t.minute, t.second, t.millisecond,
                t.offsetMinutes < 0 ? '-' : '+', offset / 60 % 100, offset % 60);
  return text;
}

std::string LogValue(std::string_view value) {
  // An error page or a hostile URL does not make a line without end.
  constexpr std::size_t kMaxValue = 4096;
  const bool cut = value.size() > kMaxValue;
  if (cut) value = value.substr(0, kMaxValue);
  if (!NeedsQuotes(value) && !cut) return std::string(value);
  std::string quoted = "\"";
  for (unsigned char c : value) {
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          quoted += hex;
        } else {
          quoted += static_cast<char>(c);
        }
    }
  }
  if (cut) quoted += "...";
  return quoted + "\"";
}

std::string MaskUrlPassword(std::string_view url) {
  // The authority as the HTTP client finds it: a "?", "#" or "%" in a password stays inside it.
  const auto found = FindUrlAuthority(url);
  if (!found) return std::string(url);
  const std::string_view authority = url.substr(found->begin, found->end - found->begin);
  // The client's user part ends at the first "@"; hiding up to the last one also covers a
  // password that holds an "@" of its own.
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  const auto colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(url);
  std::string masked(url.substr(0, found->begin + colon + 1));
  masked += "***";
  masked += url.substr(found->begin + at);
  return masked;
}

std::string ExceptionText(const std::exception_ptr& failure) {
  if (!failure) return {};
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

std::string CurrentExceptionText() {
  return ExceptionText(std::current_exception());
}

std::unique_ptr<TLogSink> MakeFileLogSink(std::string path) {
  return std::make_unique<FileLogSink>(std::move(path));
}

TLauncherLog::TLauncherLog() : clock_(SystemClock) {}

void TLauncherLog::SetSink(std::unique_ptr<TLogSink> sink) noexcept {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  sink_ = std::move(sink);
  closed_ = sink_ == nullptr;
  std::vector<std::string> waiting;
  waiting.swap(pending_);
  if (!sink_) return;
  try {
    for (const std::string& line : waiting) Emit(line);
  } catch (...) {
  }
}

void TLauncherLog::Open(const std::string& path) noexcept {
  try {
    SetSink(MakeFileLogSink(path));
  } catch (...) {
    Close();
  }
}

void TLauncherLog::Close() noexcept {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  sink_.reset();
  pending_.clear();
  closed_ = true;
}

void TLauncherLog::Write(std::string_view event, const LogFields& fields) noexcept {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (closed_) return;
  try {
    std::string line = FormatLogTime(clock_ ? clock_() : SystemClock());
    line += ' ';
    line += event;
    for (const auto& [key, value] : fields) {
      line += ' ';
      line += key;
      line += '=';
      line += LogValue(value);
    }
    line += '\n';
    if (!sink_) {
      if (pending_.size() < kMaxPending) pending_.push_back(std::move(line));
      return;
    }
    Emit(line);
  } catch (...) {
    // Out of memory or a failing clock: the event goes unrecorded, the launcher goes on.
  }
}

void TLauncherLog::Emit(const std::string& line) {
  const std::int64_t size = sink_->Size();
  if (size > 0 && size + static_cast<std::int64_t>(line.size()) > kMaxSize) {
    // Without room the line is dropped rather than letting the file outgrow its bound.
    if (!sink_->Rotate()) return;
  }
  sink_->Append(line);
}

TLauncherLog& Log() {
  static TLauncherLog* log = new TLauncherLog;  // lives to the very end, used from destructors
  return *log;
}

}  // namespace orvex
