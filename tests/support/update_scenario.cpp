/*
 * Builds the pieces of an update test: a per-test directory in nginx's document root, zip-format
 * jars whose bytes identify their version, and an install plus a per-user data directory for the
 * launcher. PublishedUpdate joins them. It names the server directory after the running test and
 * publishes version.txt and AppRunner.tmp there. It then writes the installation's settings
 * pointing at that URL and, optionally, an earlier update. RunUntilJavaStarts launches the
 * launcher, watches the stub Java's recorded starts, kills the launcher at the first new one and
 * returns that jar's bytes, which JarOf maps back to a version.
 */
#include "support/update_scenario.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iostream>
#include <thread>
#include <utility>
#include <vector>

#include "log/launcher_log.h"
#include "support/log_lines.h"
#include "support/process_runner.h"

namespace orvex::test {

namespace {

std::filesystem::path ServerDir() {
  return BuildDir() / "nginx";
}

}  // namespace

PublishedDir::PublishedDir(const std::string& name) {
  const std::filesystem::path server = ServerDir();
  path_ = server / "root" / name;
  // Clears what an earlier run may have left under the same name, so the directory starts empty.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
  const std::string port = ReadFile(server / "port");
  url_ = "http://127.0.0.1:" + port.substr(0, port.find_first_of("\r\n")) + "/" + name + "/";
}

PublishedDir::~PublishedDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string PublishedDir::Url() const {
  return url_;
}

void PublishedDir::Put(const std::string& file, const std::string& bytes) const {
  WriteFile(path_ / file, bytes);
}

namespace {

// Bitwise CRC-32 with the reflected polynomial 0xEDB88320, as zip entries need. 0u - (crc & 1u) is
// all ones when the low bit is set and zero otherwise, so the polynomial is XORed in only then.
std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Little-endian, as zip fields are: 0x0102 appends byte 0x02, then 0x01.
void Put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

// Low half first, so all four bytes come out lowest first.
void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

}  // namespace

// Each entry is written twice. Its local header and data go into archive. A central-directory
// record goes into directory and points back at the local header's offset. The directory is
// appended after the last entry and closed by the end record. Entries are stored, so compressed
// and uncompressed sizes are both the byte count.
std::string ZipArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string archive;
  std::string directory;
  for (const auto& [name, bytes] : entries) {
    // Taken before the local header is appended, so it is where that header starts, as the central
    // record needs.
    const auto offset = static_cast<std::uint32_t>(archive.size());
    const std::uint32_t crc = Crc32(bytes);
    const auto size = static_cast<std::uint32_t>(bytes.size());
    const auto nameSize = static_cast<std::uint32_t>(name.size());
    // Local header: version 1.0, no flags, stored, DOS time 2020-01-01 00:00.
    Put32(archive, 0x04034b50);
    Put16(archive, 10);
    Put16(archive, 0);
    Put16(archive, 0);
    Put16(archive, 0);
    Put16(archive, 0x5021);
    Put32(archive, crc);
    Put32(archive, size);
    Put32(archive, size);
    Put16(archive, nameSize);
    Put16(archive, 0);
    archive += name;
    archive += bytes;
    // The matching central-directory record repeats crc, sizes and name, adds the fields a local
    // header lacks and ends with the local header's offset.
    Put32(directory, 0x02014b50);
    Put16(directory, 20);
    Put16(directory, 10);
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0x5021);
    Put32(directory, crc);
    Put32(directory, size);
    Put32(directory, size);
    Put16(directory, nameSize);
    Put16(directory, 0);  // extra
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, offset);
    directory += name;
  }
  // The central directory starts right after the last entry's data; the end record gives this
  // offset, the directory's size and the entry count twice.
  const auto directoryOffset = static_cast<std::uint32_t>(archive.size());
  archive += directory;
  Put32(archive, 0x06054b50);
  Put16(archive, 0);
  Put16(archive, 0);
  Put16(archive, static_cast<std::uint32_t>(entries.size()));
  Put16(archive, static_cast<std::uint32_t>(entries.size()));
  Put32(archive, static_cast<std::uint32_t>(directory.size()));
  Put32(archive, directoryOffset);
  Put16(archive, 0);
  return archive;
}

// The payload grows from a header line by appending version*1000003+i until it reaches 300*1024
// bytes. For i = 0 this gives 1000003 for version 1 and 2000006 for version 2, so different
// versions differ throughout.
std::string JarBytes(int version) {
  std::string payload = "jar of version " + std::to_string(version) + "\n";
  payload.reserve(300 * 1024);
  for (int i = 0; payload.size() < 300 * 1024; ++i) {
    payload += std::to_string(version * 1000003 + i);
    payload += ' ';
  }
  // Built only from the version, so the same version always gives identical bytes, which JarOf's
  // comparison relies on.
  return ZipArchive({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nImplementation-Version: " +
                                                  std::to_string(version) + "\r\n\r\n"},
                     {"payload.txt", payload}});
}

// userDataHome is built from userData.Path(), which works only because userData is declared before
// it in the class.
UpdateScenario::UpdateScenario() : userDataHome(userData.Path()) {
  install.ConfigureJava(std::chrono::milliseconds(0), 0);
}

std::filesystem::path UpdateScenario::DataDir() const {
  return userDataHome / ".AppRunner";
}

void UpdateScenario::Install(const std::string& url, int installedVersion, int appDataUpdate,
                             const std::string& moreUpdateSettings) const {
  // For url U, version 1 and the defaults, this gives [RUN] keepRunning=0, then [UPDATE] with
  // appDataUpdate=1, url=U and version=1. moreUpdateSettings comes last, so its lines land in
  // [UPDATE].
  install.WriteSettings(
      "[RUN]\nkeepRunning=0\n\n[UPDATE]\nappDataUpdate=" + std::to_string(appDataUpdate) +
      "\nurl=" + url + "\nversion=" + std::to_string(installedVersion) + "\n" + moreUpdateSettings);
  // The installation's jar holds the installed version's bytes, so JarOf can tell whether the
  // launcher ran it rather than a download.
  WriteFile(install.Path() / "AppRunner.jar", JarBytes(installedVersion));
  // Installed an hour ago, so any download counts as newer.
  std::filesystem::last_write_time(
      install.Path() / "AppRunner.jar",
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
}

// Mimics what an earlier update left: the jar plus a setup.properties naming its version, the jar
// aged an hour like the installed one.
void UpdateScenario::PreviousUpdate(int version) const {
  std::filesystem::create_directories(DataDir());
  WriteFile(DataDir() / "AppRunner.jar", JarBytes(version));
  std::filesystem::last_write_time(
      DataDir() / "AppRunner.jar",
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  WriteFile(DataDir() / "setup.properties", "[UPDATE]\nversion=" + std::to_string(version) + "\n");
}

PublishedUpdate::PublishedUpdate(int published, int installed, int previous, int appDataUpdate)
    : server(TestName()) {
  // Named after the running test, so each test publishes into a directory of its own.
  server.Put("version.txt", std::to_string(published) + "\n");
  server.Put("AppRunner.tmp", JarBytes(published));
  scenario.Install(server.Url(), installed, appDataUpdate);
  // A previous of 0 (the default) or less leaves the data directory untouched.
  if (previous > 0) scenario.PreviousUpdate(previous);
}

platform::EnvironmentOverrides UpdateScenario::Environment() const {
  // APPDATA when WindowsTarget() is true, XDG_DATA_HOME otherwise, either one pointing at
  // userDataHome.
  return {{WindowsTarget() ? "APPDATA" : "XDG_DATA_HOME", userDataHome.string()}};
}

// Both logs are summed; a retry compares this total before and after a run to tell whether the
// launcher wrote anything.
std::size_t UpdateScenario::LogLinesWritten() const {
  return ReadLogLines(DataDir() / kLogFileName).size() +
         ReadLogLines(install.Path() / kLogFileName).size();
}

// Counted in both logs, since the start may be logged in either; used to wait for the line of a
// new start.
std::size_t UpdateScenario::JavaStartsLogged() const {
  return EventsOf(ReadLogLines(DataDir() / kLogFileName), "java.start").size() +
         EventsOf(ReadLogLines(install.Path() / kLogFileName), "java.start").size();
}

std::string UpdateScenario::RunUntilJavaStarts(std::chrono::seconds limit) const {
  // At most three attempts. Each one first records the Java-run, log-line and java.start counts,
  // so only what this launcher adds is counted.
  for (int attempt = 1;; ++attempt) {
    const std::size_t before = install.JavaRuns().size();
    const std::size_t loggedBefore = LogLinesWritten();
    const std::size_t javaStartsBefore = JavaStartsLogged();
    ChildProcess launcher({install.Launcher()}, Environment());
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Polls until the launcher exits or the limit passes; a launcher that never started skips the
    // loop.
    while (launcher.Started() && std::chrono::steady_clock::now() < deadline) {
      const auto runs = install.JavaRuns();
      if (runs.size() > before) {
        // The launcher logs the start just after it is made: give it that moment (bounded), so
        // that a test reading the log finds the line it was killed after.
        const auto logged = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // Waits at most 2 s, ending early when a new java.start line appears or the launcher exits
        // on its own.
        while (JavaStartsLogged() <= javaStartsBefore &&
               std::chrono::steady_clock::now() < logged &&
               !launcher.Wait(std::chrono::milliseconds(20)).has_value()) {
        }
        // The launcher is ended at once; the jar is read afterwards from the last recorded run.
        launcher.Kill();
        const std::string jar = StartedJar(runs.back());
        const std::string bytes = ReadFile(jar);
        // Callers read an empty result as no start, so the unreadable path and command line are
        // printed to tell the two apart.
        if (bytes.empty()) {
          std::cerr << "Java was started with a jar that could not be read: \"" << jar
                    << "\"\ncommand line: " << runs.back().commandLine << "\n";
        }
        return bytes;
      }
      // A short wait: the start is seen soon after it is made, and the launcher is ended then.
      if (launcher.Wait(std::chrono::milliseconds(20)).has_value()) break;
    }
    // What a failing assertion on "nothing" needs to be understood.
    const auto code = launcher.Wait(std::chrono::milliseconds(0));
    const auto dataLog = ReadLogLines(DataDir() / kLogFileName);
    const auto installLog = ReadLogLines(install.Path() / kLogFileName);
    std::cerr << "no Java start seen; the launcher "
              << (!launcher.Started() ? std::string("did not start")
                  : code              ? "ended with code " + std::to_string(*code)
                                      : std::string("was still running"))
              << " after " << launcher.Elapsed().count() << " ms\n"
              << "data directory's " << DescribeLog(dataLog) << "installation's "
              << DescribeLog(installLog);
    // On a loaded Wine a new process now and then ends at once, before any of its work. A
    // launcher that ended without adding a line to its log is taken for such a failed process
    // start and started again, twice at most; each attempt is reported above.
    const bool neverRan =
        (!launcher.Started() || code) && dataLog.size() + installLog.size() == loggedBefore;
    // A launcher that exited with no new log line on attempt 1 or 2 is started again. One still
    // running at the deadline, one that logged anything, or the third attempt returns empty.
    if (!neverRan || attempt == 3) return {};
    std::cerr << "the launcher left no log line: starting it again\n";
  }
}

// On Windows the path is cut from the command line between -jar " and the next quote; without a
// closing quote, the rest of the line is taken. Elsewhere it is the fourth argument, or empty when
// there are at most three.
std::string StartedJar(const JavaRun& run) {
  if (WindowsTarget()) {
    // The command line reads: "runtime" -Xmx...m -jar "jar" app "ExeDir"
    const std::string marker = " -jar \"";
    const auto at = run.commandLine.find(marker);
    if (at == std::string::npos) return {};
    const auto begin = at + marker.size();
    return run.commandLine.substr(begin, run.commandLine.find('"', begin) - begin);
  }
  return run.arguments.size() > 3 ? run.arguments[3] : std::string();
}

// Needs a running test, as info is used unchecked. Example: suite UpdateTest and test KeepsOld/1
// give "UpdateTest_KeepsOld_1".
std::string TestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

std::string JarOf(const std::string& bytes) {
  // Only versions 1 to 9 are recognized, each by rebuilding its jar and comparing; any other bytes
  // read as "N bytes of something else".
  for (int version = 1; version <= 9; ++version) {
    if (bytes == JarBytes(version)) return Jar(version);
  }
  return bytes.empty() ? "nothing" : std::to_string(bytes.size()) + " bytes of something else";
}

// Same wording as JarOf's match, so a test can compare the two with EXPECT_EQ.
std::string Jar(int version) {
  return "version " + std::to_string(version);
}

}  // namespace orvex::test
