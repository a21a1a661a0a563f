/*
 * Starts child programs with posix_spawn and answers whether they still run and how they ended, by
 * polling waitpid without blocking. Each child's end is kept in a process-wide map once reaped,
 * because the kernel forgets a reaped pid and a second waitpid would find nothing. StartProcess
 * clears any stale entry for the new pid, so questions about it reach waitpid again. The program's
 * own arguments are stored once through SetProgramArguments and read back by CommandLineText. A
 * failed start leaves its errno in a per-thread value for LastStartError.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

extern char** environ;

namespace orvex::platform {

namespace {

// Empty until SetProgramArguments runs, so CommandLineText gives an empty string before then.
std::vector<std::string>& ProgramArguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

// How children already reaped ended, so a later question still has its answer.
std::map<pid_t, ProcessEnd>& ReapedChildren() {
  static std::map<pid_t, ProcessEnd> reaped;
  return reaped;
}

// A normal exit gives its code; a signal gives 128 plus its number with the flag set, e.g. SIGKILL
// (9) gives 137; anything else gives -1.
ProcessEnd EndOf(int status) {
  if (WIFEXITED(status)) return {WEXITSTATUS(status), false};
  if (WIFSIGNALED(status)) return {128 + WTERMSIG(status), true};
  return {-1, false};
}

// Reaps the child when it has ended, without waiting. Its end once it has ended.
std::optional<ProcessEnd> Reap(pid_t pid) {
  // The cached end is checked first, since waitpid on an already reaped pid can no longer report
  // it.
  auto known = ReapedChildren().find(pid);
  if (known != ReapedChildren().end()) return known->second;
  int status = 0;
  pid_t result;
  do {
    result = waitpid(pid, &status, WNOHANG);
  } while (result < 0 && errno == EINTR);
  // WNOHANG returns 0 while the child is still running.
  if (result == 0) return std::nullopt;
  // -1: not ours, or gone already.
  const ProcessEnd end = result == pid ? EndOf(status) : ProcessEnd{-1, false};
  // The -1 outcome is cached too, so an unknown pid keeps reading as ended.
  ReapedChildren()[pid] = end;
  return end;
}

// An empty argument, or one holding a space, control character or double quote, is wrapped in
// quotes.
bool NeedsQuotes(const std::string& argument) {
  if (argument.empty()) return true;
  for (unsigned char c : argument) {
    if ((c >= 0x01 && c <= 0x20) || c == '"') return true;
  }
  return false;
}

}  // namespace

void SetProgramArguments(int argc, char** argv) {
  ProgramArguments().assign(argv, argv + argc);
}

std::string CommandLineText() {
  std::string text;
  for (const std::string& argument : ProgramArguments()) {
    if (!text.empty()) text += ' ';
    if (NeedsQuotes(argument)) {
      text += '"' + argument + '"';
    } else {
      text += argument;
    }
  }
  return text;
}

// readlink does not add a terminator and fills the whole buffer when the path may be cut, so a
// full buffer counts as failure and yields an empty string.
std::string ExecutablePath() {
  std::string path(4096, '\0');
  ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  return path;
}

std::string_view DirectoryDelimiters() {
  return "/";
}

std::string_view JavaRuntimeRelativePath() {
  return "jre/bin/java";
}

namespace {

thread_local int lastStartError = 0;

}  // namespace

// Holds the text for the last failed start on this thread; before any failure the value is 0.
std::string LastStartError() {
  return std::strerror(lastStartError);
}

bool StartProcess(const ProcessCommand& command, ProcessInfo& info,
                  const EnvironmentOverrides& environment) {
  // argv[0] is the program to run, so an empty list fails with EINVAL.
  if (command.arguments.empty()) {
    lastStartError = EINVAL;
    return false;
  }
  std::vector<char*> argv;
  for (const std::string& argument : command.arguments) {
    // These pointers point into command.arguments, which must stay unchanged until posix_spawn
    // returns.
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string text(*entry);
    bool replaced = false;
    for (const auto& [name, value] : environment) {
      // Comparing with "NAME=" keeps variables that only start with the name, e.g. an override of
      // PATH drops "PATH=/bin" but keeps "PATHX=1".
      if (text.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
    }
    if (!replaced) entries.push_back(std::move(text));
  }
  for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  // envp points into the strings of entries, so entries must not grow or change before the spawn.
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // The program starts with every signal at its default and none blocked, whatever the
  // launcher's own loop set up for itself.
  posix_spawnattr_t attributes;
  if (const int failure = posix_spawnattr_init(&attributes); failure != 0) {
    lastStartError = failure;
    return false;
  }
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // The exec failure of a missing or unusable program comes back as the spawn's result.
  pid_t pid = 0;
  // posix_spawn does not search PATH, so argv[0] must be a path to the program.
  const int failure = posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  if (failure != 0) {
    lastStartError = failure;
    return false;
  }
  info = ProcessInfo{};
  info.processId = static_cast<std::uint32_t>(pid);
  // No separate thread id exists here, so the pid fills both fields.
  info.threadId = static_cast<std::uint32_t>(pid);
  // A reused pid may still have an old end cached; without the erase the new child would read as
  // already ended.
  ReapedChildren().erase(pid);
  return true;
}

bool StillRunning(const ProcessInfo& info) {
  if (info.processId == 0) return false;  // never started
  return !Reap(static_cast<pid_t>(info.processId)).has_value();
}

std::optional<int> WaitForExit(const ProcessInfo& info, std::chrono::milliseconds timeout) {
  if (info.processId == 0) return std::nullopt;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto end = Reap(static_cast<pid_t>(info.processId))) return end->status;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    // Polls every 20 ms until the end shows or the deadline passes; a zero timeout checks once.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::optional<ProcessEnd> EndOfProcess(const ProcessInfo& info) {
  if (info.processId == 0) return std::nullopt;
  return Reap(static_cast<pid_t>(info.processId));
}

bool HandleIsOpen(std::uintptr_t handle) {
  // The handle is taken as a file descriptor; F_GETFD returns -1 once it is closed.
  return ::fcntl(static_cast<int>(handle), F_GETFD) != -1;
}

void KillProcess(const ProcessInfo& info) {
  // The signal is sent only while Reap finds no end yet.
  if (info.processId != 0 && StillRunning(info)) {
    kill(static_cast<pid_t>(info.processId), SIGKILL);
  }
}

EndSessionAnswers AskEndSession(const ProcessInfo&, int) {
  return {};
}

bool SendCloseRequest(const ProcessInfo& info, bool sessionEnd) {
  if (info.processId == 0 || !StillRunning(info)) return false;
  // SIGHUP marks the session's end and SIGTERM a plain close; true means kill delivered it.
  return kill(static_cast<pid_t>(info.processId), sessionEnd ? SIGHUP : SIGTERM) == 0;
}

void ReleaseProcess(ProcessInfo& info) {
  // Only forgets the process: it is not signalled, and any cached end stays in the map.
  info = ProcessInfo{};
}

}  // namespace orvex::platform
