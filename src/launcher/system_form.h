#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "settings/setup_settings.h"
#include "shell/form.h"
#include "shell/timer.h"

namespace orvex {

// The launcher: starts the Java application with the private runtime beside the executable,
// asks every 10 s whether it still runs, and then starts it again or ends the process.
class TFormSystem : public TForm {
 public:
  // `policySource`: where the administrator's policy is read (platform::DefaultPolicySource()).
  // Raises Exception, after logging it, for settings that stop the launcher.
  TFormSystem(TComponent* owner, const std::string& policySource);
  ~TFormSystem() override;

  TTimer* TimerLauncher = nullptr;
  TTimer* TimerTerminate = nullptr;

  std::string Memory;
  bool KeepRunning = false;
  std::string JarName;
  // The application started last; replaced only by a successful start.
  platform::ProcessInfo ProcessInfo;
  // That start's jar and time, and whether its end was seen (logged, and judged for the
  // roll-back of a fresh update).
  std::string StartedJar;
  std::int64_t StartedAtMs = 0;  // a NowMs() reading
  bool EndSeen = true;
  // The process's exit code once the launcher ends: 0, or kExitJavaNotStarted.
  int ExitCode = 0;

  // Takes memory, keepRunning and jarName from the settings record. Raises Exception for a jar
  // name or memory that is not plain.
  void LoadSettings(const RunSettings& settings);
  // Starts the application (when its jar exists) and re-arms the watchdog in every case.
  void Launch(const std::string& argument);
  // One watchdog check: restarts the ended application or arms TimerTerminate.
  void CheckApplication();

  // Logs the end of the application started last and hands it to the updater's roll-back rule.
  void NoteEnd();

  void TimerLauncherTimer(TComponent* sender);
  void TimerTerminateTimer(TComponent* sender);

 protected:
  TNotifyEvent FindMethod(std::string_view name) override;
};

// The launcher form, created by the main form once no session word was given.
extern TFormSystem* FormSystem;

// Registers the "TFormSystem" form description.
void RegisterLauncherResources();

}  // namespace orvex
