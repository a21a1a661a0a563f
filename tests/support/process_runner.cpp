/*
 * Starts and watches child processes for tests through the platform process layer, and finds the
 * programs and build directory they run from. ChildProcess notes its start time when built and
 * keeps the exit code once Wait sees it; after that, most methods do nothing. The destructor kills
 * and waits for a child that still runs, then releases its handle. ProgramPath and BuildDir use
 * WindowsTarget, which checks the test executable's own path.
 */
#include "support/process_runner.h"

#include "platform/events.h"
#include "shell/command_line.h"

namespace orvex::test {

namespace {

// Quotes what the command-line rules would otherwise cut (no argument here holds a quote).
std::string CommandLineOf(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) {
    if (!text.empty()) text += ' ';
    // An empty argument is quoted too, so it stays as "" instead of vanishing between two spaces:
    // {"a b", "", "c"} gives "a b" "" c.
    if (argument.empty() || argument.find_first_of(" \t") != std::string::npos) {
      text += '"' + argument + '"';
    } else {
      text += argument;
    }
  }
  return text;
}

}  // namespace

bool WindowsTarget() {
  const std::string self = platform::ExecutablePath();
  // The size check keeps compare in range, so a path that is exactly ".exe" does not count as the
  // Windows build.
  return self.size() > 4 && self.compare(self.size() - 4, 4, ".exe") == 0;
}

std::string ProgramPath(const std::string& name) {
  return ExeDir() + name + (WindowsTarget() ? ".exe" : "");
}

std::filesystem::path BuildDir() {
  // <build>/bin/<program> -> <build>
  return std::filesystem::path(ProgramPath("orvex-launcher")).parent_path().parent_path();
}

ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
                           const platform::EnvironmentOverrides& environment) {
  start_ = std::chrono::steady_clock::now();
  // The joined command line and the raw argument list both go to StartProcess. When started_ is
  // false, no child exists and most other methods return at once.
  started_ = platform::StartProcess({CommandLineOf(arguments), arguments}, info_, environment);
}

ChildProcess::~ChildProcess() {
  // Only a started child whose exit was not yet seen is killed, and the wait of up to 10 s lets it
  // end before its handle is released.
  if (started_ && !exitCode_) {
    platform::KillProcess(info_);
    platform::WaitForExit(info_, std::chrono::seconds(10));
  }
  platform::ReleaseProcess(info_);
}

bool ChildProcess::Running() const {
  // Once an exit code is kept, the process is known to be gone, so StillRunning is asked only
  // before Wait has seen the end.
  return started_ && !exitCode_ && platform::StillRunning(info_);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (!started_) return std::nullopt;
  if (!exitCode_) {
    // On a timeout exitCode_ stays empty and a later Wait tries again. end_ is set only once, so
    // Elapsed stops growing at the first exit seen.
    exitCode_ = platform::WaitForExit(info_, timeout);
    if (exitCode_) end_ = std::chrono::steady_clock::now();
  }
  return exitCode_;
}

std::chrono::milliseconds ChildProcess::Elapsed() const {
  const auto end = exitCode_ ? end_ : std::chrono::steady_clock::now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(end - start_);
}

void ChildProcess::Kill() {
  if (!started_ || exitCode_) return;
  platform::KillProcess(info_);
  // Waiting after the kill stores the exit code and end time, so later calls treat the child as
  // finished.
  Wait(std::chrono::seconds(10));
}

bool ChildProcess::SendCloseRequest(bool sessionEnd) {
  if (!started_ || exitCode_) return false;
  return platform::SendCloseRequest(info_, sessionEnd);
}

platform::EndSessionAnswers ChildProcess::AskEndSession(int timeoutMs) const {
  if (!started_ || exitCode_) return {};
  return platform::AskEndSession(info_, timeoutMs);
}

bool ChildProcess::DismissErrorBoxes() {
  return started_ && platform::DismissErrorBoxesOf(info_.processId);
}

}  // namespace orvex::test
