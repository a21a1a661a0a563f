/*
 * Shows error message boxes and closes them by posting IDOK to windows of the system dialog class,
 * either those of the calling thread or those of one process, found by scanning every top-level
 * window. The posts are not waited for, so a box closes once its own thread reads the message.
 */
#include <windows.h>

#include "platform/events.h"

namespace orvex::platform {
namespace {

BOOL CALLBACK PressOk(HWND hwnd, LPARAM) {
  char className[16] = {};
  GetClassNameA(hwnd, className, sizeof className);
  // The system's dialog class, which message boxes use.
  if (lstrcmpA(className, "#32770") == 0) PostMessageA(hwnd, WM_COMMAND, IDOK, 0);
  return TRUE;
}

struct BoxSearch {
  DWORD processId;
  bool found;
};

BOOL CALLBACK PressOkOf(HWND hwnd, LPARAM parameter) {
  auto* search = reinterpret_cast<BoxSearch*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(hwnd, &owner);
  char className[16] = {};
  GetClassNameA(hwnd, className, sizeof className);
  // found becomes true when at least one box was posted to, not when it has closed.
  if (owner == search->processId && lstrcmpA(className, "#32770") == 0) {
    PostMessageA(hwnd, WM_COMMAND, IDOK, 0);
    search->found = true;
  }
  return TRUE;
}

}  // namespace

bool DismissErrorBoxesOf(std::uint32_t processId) {
  BoxSearch search{processId, false};
  EnumWindows(PressOkOf, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void ShowErrorMessageBox(const std::string& text, const std::string& caption) {
  // Runs its own loop: timers go on being dispatched while it is open.
  MessageBoxA(GetActiveWindow(), text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

void DismissErrorBoxes() {
  EnumThreadWindows(GetCurrentThreadId(), PressOk, 0);
}

}  // namespace orvex::platform
