// The log is written only to a regular file: whatever else stands at its path (a FIFO, a
// directory, a link) is left alone, at once, and the launcher goes on. Real files in a temporary
// directory.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>

#include "log/launcher_log.h"
#include "platform/log_file.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;

enum class Stands { kNothing, kFile, kDirectory, kLinkToFile, kFifo };

// Puts the thing at `path`; false when this system or its emulation cannot make it.
bool Place(Stands what, const fs::path& path, const fs::path& victim) {
  std::error_code error;
  switch (what) {
    case Stands::kNothing:
      return true;
    case Stands::kFile:
      test::WriteFile(path, "earlier\n");
      return true;
    case Stands::kDirectory:
      return fs::create_directory(path, error);
    case Stands::kLinkToFile:
      fs::create_symlink(victim, path, error);
      return !error;
    case Stands::kFifo: {
      if (test::WindowsTarget()) return false;
      test::ChildProcess mkfifo({"/usr/bin/mkfifo", path.string()});
      return mkfifo.Wait(std::chrono::seconds(10)) == 0;
    }
  }
  return false;
}

TEST(LogFileTest, OnlyARegularFileIsWrittenAndNothingElseIsWaitedOn) {
  struct Case {
    const char* what;
    Stands stands;
    bool written;
    std::string after;  // the file's bytes afterwards, when it is one
  };
  const Case cases[] = {
      {"nothing: created", Stands::kNothing, true, "line\n"},
      {"a regular file: appended to", Stands::kFile, true, "earlier\nline\n"},
      {"a directory", Stands::kDirectory, false, ""},
      // Windows: a symbolic link is a reparse point, refused as Linux refuses the link.
      {"a link to a file", Stands::kLinkToFile, false, ""},
      // Opening a FIFO for writing waits for a reader: the launcher hung there.
      {"a FIFO", Stands::kFifo, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir("orvex-logfile");
    const fs::path path = dir.Path() / kLogFileName;
    const fs::path victim = dir.Path() / "victim";
    test::WriteFile(victim, "precious");
    if (!Place(c.stands, path, victim)) {
      // Wine: making a symbolic link needs what the emulated account lacks; no FIFO on Windows.
      std::cout << "not shown on this target: " << c.what << "\n";
      continue;
    }
    EXPECT_EQ(platform::AppendToFile(path.string(), "line\n"), c.written);
    // The same through the launcher's log: a line never blocks, never raises.
    TLauncherLog log;
    log.Open(path.string());
    log.Write("event");
    if (c.written) {
      EXPECT_EQ(test::ReadFile(path).substr(0, c.after.size()), c.after);
      EXPECT_NE(test::ReadFile(path).find(" event\n"), std::string::npos);
    }
    EXPECT_EQ(test::ReadFile(victim), "precious") << "nothing written through a link";
    EXPECT_EQ(fs::is_directory(path), c.stands == Stands::kDirectory);
  }
}

}  // namespace
}  // namespace orvex
