#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/exception.h"
#include "log/launcher_log.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;

platform::LocalTimeStamp Moment(int offsetMinutes, int millisecond = 125) {
  platform::LocalTimeStamp t;
  t.year = 2026;
  t.month = 3;
  t.day = 9;
  t.hour = 7;
  t.minute = 5;
  t.second = 4;
  t.millisecond = millisecond;
  t.offsetMinutes = offsetMinutes;
  return t;
}

TEST(LogTime, DateTimeMillisecondsAndOffset) {
  struct Case {
    int offset;
    int millisecond;
    const char* text;
  };
  const Case cases[] = {
      {60, 125, "2026-03-09 07:05:04.125 +01:00"},
      {0, 0, "2026-03-09 07:05:04.000 +00:00"},
      {-300, 7, "2026-03-09 07:05:04.007 -05:00"},
      {330, 999, "2026-03-09 07:05:04.999 +05:30"},  // half-hour zones
      {-150, 50, "2026-03-09 07:05:04.050 -02:30"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatLogTime(Moment(c.offset, c.millisecond)), c.text);
}

TEST(LogTime, TheSystemClockGivesAPlausibleLocalTime) {
  platform::LocalTimeStamp now;
  ASSERT_TRUE(platform::CurrentLocalTime(now));
  EXPECT_GE(now.year, 2024);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12);
  EXPECT_TRUE(now.millisecond >= 0 && now.millisecond <= 999);
  EXPECT_LE(std::abs(now.offsetMinutes), 14 * 60);
}

TEST(LogValue, QuotedOnlyWhenAWordWouldNotSurvive) {
  const std::pair<std::string, std::string> cases[] = {
      {"200", "200"},
      {"http://host/app/version.txt", "http://host/app/version.txt"},
      {"", "\"\""},
      {"Connection Closed Gracefully.", "\"Connection Closed Gracefully.\""},
      {"C:\\Program Files\\x", "\"C:\\\\Program Files\\\\x\""},
      {"a\"b", "\"a\\\"b\""},
      {"line\r\nnext", "\"line\\r\\nnext\""},
      {std::string("nul\0x", 5), "\"nul\\x00x\""},
      {"tab\there", "\"tab\\there\""},
  };
  for (const auto& [value, written] : cases) {
    EXPECT_EQ(LogValue(value), written);
    // What the support desk's tools read back is the value itself.
    const test::LogLine line = test::ParseLogLine("2026-03-09 07:05:04.125 +01:00 e v=" + written);
    EXPECT_TRUE(line.wellFormed) << written;
    EXPECT_EQ(line.Get("v"), value);
  }
}

TEST(LogValue, AHugeValueIsCut) {
  const std::string value = LogValue(std::string(100000, 'x'));
  EXPECT_LT(value.size(), 4200u);
  EXPECT_EQ(value.substr(value.size() - 4), "...\"");
}

TEST(MaskUrlPassword, OnlyThePasswordIsHidden) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://ana:secret@host/app/", "http://ana:***@host/app/"},
      {"https://ana:se:cr@et@host:8443/a@b/", "https://ana:***@host:8443/a@b/"},
      {"http://ana@host/app/", "http://ana@host/app/"},  // no password to hide
      {"http://host/app/", "http://host/app/"},
      {"http://host/a:b@c/", "http://host/a:b@c/"},  // "@" in the path is not a user part
      {"http://ana:@host/", "http://ana:***@host/"},
      {"0", "0"},
      {"", ""},
  };
  for (const auto& [url, masked] : cases) EXPECT_EQ(MaskUrlPassword(url), masked) << url;
}

TEST(ExceptionText, TheMessageOfWhatWasCaught) {
  EXPECT_EQ(ExceptionText(std::make_exception_ptr(EInOutError("Unable to write to x"))),
            "Unable to write to x");
  EXPECT_EQ(ExceptionText(std::make_exception_ptr(std::runtime_error("bad"))), "bad");
  EXPECT_EQ(ExceptionText(std::make_exception_ptr(42)), "unknown failure");
}

// Keeps what the log writes, in memory.
class MemorySink : public TLogSink {
 public:
  explicit MemorySink(std::vector<std::string>& lines) : lines_(lines) {}
  std::int64_t Size() override { return 0; }
  bool Append(const std::string& line) override {
    lines_.push_back(line);
    return true;
  }
  bool Rotate() override { return true; }

 private:
  std::vector<std::string>& lines_;
};

TEST(LauncherLog, LinesWaitForTheSinkThenFollowInOrder) {
  std::vector<std::string> lines;
  TLauncherLog log;
  log.SetClock([] { return Moment(60); });
  log.Write("start", {Field("version", "1.1.0"), Field("word", ""), Field("dir", "/opt/x/")});
  log.Write("settings", {Field("memory", "128")});
  log.SetSink(std::make_unique<MemorySink>(lines));
  log.Write("check", {Field("status", 200)});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "2026-03-09 07:05:04.125 +01:00 start version=1.1.0 word=\"\" dir=/opt/x/\n");
  EXPECT_EQ(lines[1], "2026-03-09 07:05:04.125 +01:00 settings memory=128\n");
  EXPECT_EQ(lines[2], "2026-03-09 07:05:04.125 +01:00 check status=200\n");
}

TEST(LauncherLog, WithoutASinkOnlyABoundedNumberOfLinesWait) {
  std::vector<std::string> lines;
  TLauncherLog log;
  for (int i = 0; i < 1000; ++i) log.Write("event", {Field("i", i)});
  log.SetSink(std::make_unique<MemorySink>(lines));
  EXPECT_EQ(lines.size(), TLauncherLog::kMaxPending);
}

TEST(LauncherLog, ClosingDropsWhatWaitsAndWhatFollows) {
  std::vector<std::string> lines;
  TLauncherLog log;
  log.SetClock([] { return Moment(0); });
  log.Write("start");
  log.Close();
  log.Write("check");
  log.SetSink(std::make_unique<MemorySink>(lines));
  log.Write("java.start");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "2026-03-09 07:05:04.125 +00:00 java.start\n");
}

TEST(LauncherLogFile, AppendsLinesThatReadBackFieldByField) {
  test::TempDir dir;
  const fs::path path = dir.Path() / kLogFileName;
  TLauncherLog log;
  log.Open(path.string());
  log.Write("check", {Field("url", "http://ana:***@host/v.txt"), Field("status", 404),
                      Field("error", "HTTP/1.1 404 Not Found")});
  log.Write("java.end", {Field("status", 3), Field("ms", 12)});
  const auto lines = test::ReadLogLines(path);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].wellFormed) << lines[0].text;
  EXPECT_EQ(lines[0].event, "check");
  EXPECT_EQ(lines[0].Get("url"), "http://ana:***@host/v.txt");
  EXPECT_EQ(lines[0].Get("status"), "404");
  EXPECT_EQ(lines[0].Get("error"), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(lines[1].event, "java.end");
  EXPECT_EQ(lines[1].Get("status"), "3");
}

TEST(LauncherLogFile, RotatesAtTheBoundKeepingOneOldFile) {
  test::TempDir dir;
  const fs::path path = dir.Path() / kLogFileName;
  const fs::path old = dir.Path() / (std::string(kLogFileName) + ".1");
  TLauncherLog log;
  log.Open(path.string());
  const std::string filler(4000, 'x');
  // About 2.5 MiB in all: the log moves aside twice, and the first move's file is gone.
  const int count = 660;
  for (int i = 0; i < count; ++i) log.Write("event", {Field("i", i), Field("filler", filler)});

  ASSERT_TRUE(fs::exists(path));
  ASSERT_TRUE(fs::exists(old));
  EXPECT_FALSE(fs::exists(dir.Path() / (std::string(kLogFileName) + ".2")));
  EXPECT_LE(fs::file_size(path), std::uintmax_t{TLauncherLog::kMaxSize});
  EXPECT_LE(fs::file_size(old), std::uintmax_t{TLauncherLog::kMaxSize});
  // The old file was full when it moved: another line would not have fitted.
  EXPECT_GT(fs::file_size(old) + 4100, std::uintmax_t{TLauncherLog::kMaxSize});
  const auto current = test::ReadLogLines(path);
  const auto previous = test::ReadLogLines(old);
  ASSERT_FALSE(current.empty());
  ASSERT_FALSE(previous.empty());
  // Nothing lost between the two files, nothing older than them kept.
  EXPECT_EQ(current.back().Get("i"), std::to_string(count - 1));
  EXPECT_EQ(std::stoi(previous.back().Get("i")) + 1, std::stoi(current.front().Get("i")));
  EXPECT_GT(std::stoi(previous.front().Get("i")), 0);
  for (const auto& line : current) EXPECT_TRUE(line.wellFormed);
}

TEST(LauncherLogFile, AFolderThatCannotBeWrittenMeansNoLog) {
  test::TempDir dir;
  const fs::path path = dir.Path() / "missing" / kLogFileName;
  TLauncherLog log;
  log.Open(path.string());
  log.Write("start", {Field("version", "1.1.0")});  // nothing raised
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(dir.Path() / "missing"));
}

}  // namespace
}  // namespace orvex
