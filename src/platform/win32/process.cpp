/*
 * Starts and watches child processes on Windows. StartProcess creates the process, optionally with
 * an environment built from the launcher's own plus overrides, and stores its raw process and
 * thread handles as integers in a ProcessInfo. The other calls read those handles: StillRunning,
 * WaitForExit and EndOfProcess ask the process object, while KillProcess ends it and
 * SendCloseRequest and AskEndSession talk to its top-level windows. ReleaseProcess closes both
 * handles and resets the ProcessInfo, after which the calls that check the process handle treat it
 * as no process. A failed start keeps its system error per thread, for LastStartError to format.
 */
#include "platform/process.h"

#include <windows.h>

#include <vector>

namespace orvex::platform {

namespace {

// ProcessInfo keeps the handle as an unsigned integer; this casts it back so it can be passed to
// the Win32 calls.
HANDLE ProcessHandle(const ProcessInfo& info) {
  return reinterpret_cast<HANDLE>(info.process);
}

// The launcher's environment block with the overrides applied (names compare without case).
std::string EnvironmentBlock(const EnvironmentOverrides& environment) {
  // The system block is a run of NUL-terminated "name=value" strings, ended by an empty string.
  // Entries named by an override are left out, and each override is then appended.
  std::string block;
  char* strings = GetEnvironmentStringsA();
  for (const char* entry = strings; entry != nullptr && *entry != '\0';
       entry += lstrlenA(entry) + 1) {
    std::string text(entry);
    bool replaced = false;
    for (const auto& [name, value] : environment) {
      // The '=' must sit right after the name's length, so an override of PATH drops "Path=..."
      // but keeps "PATHEXT=...".
      if (text.size() > name.size() && text[name.size()] == '=' &&
          CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, text.c_str(),
                         static_cast<int>(name.size()), name.c_str(),
                         static_cast<int>(name.size())) == CSTR_EQUAL) {
        replaced = true;
      }
    }
    if (!replaced) block += text + '\0';
  }
  // Every entry was copied into block before this point, so the system's strings can be freed now.
  if (strings != nullptr) FreeEnvironmentStringsA(strings);
  for (const auto& [name, value] : environment) block += name + "=" + value + '\0';
  // A second NUL after the last entry's own NUL ends the block, as CreateProcessA expects.
  block += '\0';
  return block;
}

}  // namespace

// Windows keeps its own command line.
void SetProgramArguments(int, char**) {}

std::string CommandLineText() {
  return GetCommandLineA();
}

std::string ExecutablePath() {
  char buffer[MAX_PATH + 1] = {};
  DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  return std::string(buffer, length);
}

// The drive colon ends a directory part too, as in "C:name".
std::string_view DirectoryDelimiters() {
  return "\\:";
}

std::string_view JavaRuntimeRelativePath() {
  return "jre\\bin\\javaw.exe";
}

namespace {

// Per thread, so a failed start on another thread cannot replace the code that LastStartError
// reports here.
thread_local DWORD lastStartError = 0;

}  // namespace

// Trailing CR, LF, spaces and periods are stripped so that the code can follow the text. If the
// system has no text for the code, only "error N" is returned.
std::string LastStartError() {
  char text[512] = {};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                lastStartError, 0, text, sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                        text[length - 1] == ' ' || text[length - 1] == '.')) {
    text[--length] = 0;
  }
  if (length == 0) return "error " + std::to_string(lastStartError);
  return std::string(text, length) + " (error " + std::to_string(lastStartError) + ")";
}

bool StartProcess(const ProcessCommand& command, ProcessInfo& info,
                  const EnvironmentOverrides& environment) {
  // CreateProcessA may write into the command line, so it gets its own copy.
  std::string commandLine = command.commandLine;
  // An empty block passes nullptr, and the child then gets the launcher's environment unchanged.
  std::string block;
  if (!environment.empty()) block = EnvironmentBlock(environment);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // No handle is inherited: the update's connection and files stay the launcher's own.
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0,
                      block.empty() ? nullptr : block.data(), nullptr, &startup, &started)) {
    lastStartError = GetLastError();
    return false;
  }
  // The caller owns both handles from here on, until ReleaseProcess closes them.
  info.process = reinterpret_cast<std::uintptr_t>(started.hProcess);
  info.thread = reinterpret_cast<std::uintptr_t>(started.hThread);
  info.processId = started.dwProcessId;
  info.threadId = started.dwThreadId;
  return true;
}

// Asks the process object, not an exit status: a program that ends with status 259
// (STILL_ACTIVE) has still ended.
bool StillRunning(const ProcessInfo& info) {
  if (info.process == 0) return false;
  // A zero timeout polls. Only WAIT_TIMEOUT counts as running, so a failed wait reads as ended.
  return WaitForSingleObject(ProcessHandle(info), 0) == WAIT_TIMEOUT;
}

// Gives nullopt if the process is still running at the timeout or the wait fails, and -1 if it has
// ended but its exit code cannot be read.
std::optional<int> WaitForExit(const ProcessInfo& info, std::chrono::milliseconds timeout) {
  if (info.process == 0) return std::nullopt;
  if (WaitForSingleObject(ProcessHandle(info), static_cast<DWORD>(timeout.count())) !=
      WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(ProcessHandle(info), &code)) return -1;
  return static_cast<int>(code);
}

// Windows has no signals: whatever ended the process, the status is its exit code.
std::optional<ProcessEnd> EndOfProcess(const ProcessInfo& info) {
  const std::optional<int> status = WaitForExit(info, std::chrono::milliseconds(0));
  if (!status) return std::nullopt;
  return ProcessEnd{*status, false};
}

// Succeeds only while the value names an open handle in this process.
bool HandleIsOpen(std::uintptr_t handle) {
  DWORD flags = 0;
  return GetHandleInformation(reinterpret_cast<HANDLE>(handle), &flags) != 0;
}

void KillProcess(const ProcessInfo& info) {
  // The process ends with exit code 1.
  if (info.process != 0) TerminateProcess(ProcessHandle(info), 1);
}

// Looks for a top-level window of the process whose class is "TApplication" and posts it
// WM_ENDSESSION (wParam TRUE) or WM_CLOSE. Posting does not wait for an answer. The result is
// false if no such window exists or the post fails.
bool SendCloseRequest(const ProcessInfo& info, bool sessionEnd) {
  struct Search {
    DWORD processId;
    HWND found;
  } search{info.processId, nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* search = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        char name[32] = {};
        GetClassNameA(hwnd, name, sizeof name);
        if (owner != search->processId || lstrcmpA(name, "TApplication") != 0) return TRUE;
        search->found = hwnd;
        // FALSE stops the enumeration at the first match.
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) return false;
  return PostMessageA(search.found, sessionEnd ? WM_ENDSESSION : WM_CLOSE, sessionEnd ? TRUE : 0,
                      0) != 0;
}

// Sends WM_QUERYENDSESSION to every top-level window of the process, one after another, each
// bounded by timeoutMs, so the whole call can take windows × timeoutMs. Example: with 3 windows,
// where 2 answer nonzero and 1 is hung, the result is windows 3 and agreed 2.
EndSessionAnswers AskEndSession(const ProcessInfo& info, int timeoutMs) {
  struct Search {
    DWORD processId;
    std::vector<HWND> found;
  } search{info.processId, {}};
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* search = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        if (owner == search->processId) search->found.push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  EndSessionAnswers answers;
  for (HWND hwnd : search.found) {
    ++answers.windows;
    DWORD_PTR result = 0;
    const LRESULT sent =
        SendMessageTimeoutA(hwnd, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                            static_cast<UINT>(timeoutMs), &result);
    // A timed-out or hung window still counts in windows, but not in agreed.
    if (sent != 0 && result != 0) ++answers.agreed;
  }
  return answers;
}

void ReleaseProcess(ProcessInfo& info) {
  if (info.process != 0) CloseHandle(ProcessHandle(info));
  if (info.thread != 0) CloseHandle(reinterpret_cast<HANDLE>(info.thread));
  // The reset zeroes process and thread, so a second call closes nothing.
  info = ProcessInfo{};
}

}  // namespace orvex::platform
