#include "launcher/system_form.h"

#include "core/clock.h"
#include "launcher/exit_code.h"
#include "launcher/java_command.h"
#include "launcher/launcher_version.h"
#include "launcher/settings_report.h"
#include "launcher/watch_rule.h"
#include "log/launcher_log.h"
#include "platform/files.h"
#include "settings/policy.h"
#include "settings/run_settings.h"
#include "settings/setup_file.h"
#include "shell/application.h"
#include "shell/command_line.h"
#include "shell/forms.h"
#include "updater/data_dir.h"
#include "updater/update_form.h"

namespace orvex {

TFormSystem* FormSystem = nullptr;

TFormSystem::TFormSystem(TComponent* owner, const std::string& policySource) : TForm(owner) {
  LoadDescription("TFormSystem");
  TimerLauncher = DescribedComponent<TTimer>(*this, "TimerLauncher");
  TimerTerminate = DescribedComponent<TTimer>(*this, "TimerTerminate");
  // Kept until the updater knows the data directory, where the log lives.
  Log().Write("start", {Field("version", kLauncherVersion), Field("word", CommandArgument(1)),
                        Field("dir", ExeDir())});
  // The settings file is read once for the run: the launcher's and the updater's records both.
  const SetupReading reading = ReadSetupFile(ExeDir() + kSetupFileName);
  LogSettingFindings(reading.findings);
  // The administrator's values win over the file's, value by value.
  const PolicyOutcome policy = ReadPolicy(reading.settings.update, policySource);
  LogSettingFindings(policy.findings);
  LogPolicy(policy, policySource);
  const SetupSettings settings{reading.settings.run, policy.update};
  try {
    LoadSettings(settings.run);
  } catch (...) {
    // The box says why; the log says it too, where the support desk looks. The log lives in the
    // data directory named after the jar: a refused name gives the default name's.
    const std::string jarName =
        JarNameIsPlain(settings.run.jarName) ? settings.run.jarName : RunSettings().jarName;
    Log().Open(ChooseDataDir(settings.update.appDataUpdate, jarName, ExeDir()) + kLogFileName);
    Log().Write("failure", {Field("step", "settings"), Field("error", CurrentExceptionText())});
    throw;
  }
  Log().Write("settings", {Field("section", "RUN"), Field("memory", Memory),
                           Field("keepRunning", KeepRunning ? 1 : 0), Field("jarName", JarName)});
  if (FormUpdate == nullptr) {
    FormUpdate =
        new TFormUpdate(this, settings.update, settings.run.jarName);  // owned by this form
  }
  // May download and install a newer jar, with the wait window up, before the launch.
  FormUpdate->CheckForUpdate();
}

TFormSystem::~TFormSystem() {
  // The application goes on running; only the platform's hold on it is given back.
  platform::ReleaseProcess(ProcessInfo);
}

TNotifyEvent TFormSystem::FindMethod(std::string_view name) {
  if (name == "TimerLauncherTimer") {
    return [this](TComponent* sender) { TimerLauncherTimer(sender); };
  }
  if (name == "TimerTerminateTimer") {
    return [this](TComponent* sender) { TimerTerminateTimer(sender); };
  }
  return TForm::FindMethod(name);
}

void TFormSystem::LoadSettings(const RunSettings& settings) {
  Memory = settings.memory;
  KeepRunning = settings.keepRunning;
  JarName = settings.jarName;
  // Both become part of the Java command and the jar's path: refused unless they are plain.
  CheckJarName(JarName);
  CheckMemory(Memory);
}

void TFormSystem::Launch(const std::string& argument) {
  const std::string exeDir = ExeDir();
  std::string jar = exeDir + JarName + ".jar";
  TimerLauncher->SetEnabled(false);
  std::string runtimeFailure;  // the box's text when the Java runtime would not start
  try {
    const std::string java = exeDir + std::string(platform::JavaRuntimeRelativePath());
    if (FormUpdate != nullptr && FormUpdate->UseDownloadedJar()) jar = FormUpdate->DownloadedJar();
    if (platform::FileExists(jar)) {
      platform::ProcessInfo started;
      const platform::ProcessCommand command = JavaCommand(java, Memory, jar, argument, exeDir);
      if (platform::StartProcess(command, started)) {
        platform::ReleaseProcess(ProcessInfo);  // the previous start has ended by now
        ProcessInfo = started;
        StartedJar = jar;
        StartedAtMs = NowMs();
        EndSeen = false;
        Log().Write("java.start",
                    {Field("cmdline", command.commandLine), Field("pid", started.processId)});
      } else {
        Log().Write("java.failed", {Field("cmdline", command.commandLine),
                                    Field("error", platform::LastStartError())});
        runtimeFailure = JavaRuntimeFailureText(java, platform::FileExists(java));
      }
    } else {
      Log().Write("java.missing", {Field("jar", jar)});
    }
  } catch (...) {
    Log().Write("failure", {Field("step", "launch"), Field("error", CurrentExceptionText())});
    // The watchdog is armed whatever happened: it sees a failed start as an ended application.
    TimerLauncher->SetEnabled(true);
    throw;
  }
  if (!runtimeFailure.empty()) {
    // Without its runtime the application will not start on any later tick either: the user is
    // told, and the launcher ends with a failure once the box is closed (armed only then, so the
    // end does not take the box away).
    ExitCode = kExitJavaNotStarted;
    Application->ShowErrorBox(Exception(runtimeFailure));
    TimerTerminate->SetEnabled(true);
    return;
  }
  TimerLauncher->SetEnabled(true);
}

void TFormSystem::CheckApplication() {
  const WatchAction action = DecideWatch(platform::StillRunning(ProcessInfo), KeepRunning);
  if (action == WatchAction::kWait) return;
  // Ended, or never started.
  NoteEnd();
  if (action == WatchAction::kRestart) {
    Launch("app");
  } else {
    TimerTerminate->SetEnabled(true);
  }
}

void TFormSystem::NoteEnd() {
  if (EndSeen) return;
  EndSeen = true;
  // The end is seen at the watchdog's tick, so the run time is at most one tick long.
  const std::int64_t now = NowMs();
  const std::optional<platform::ProcessEnd> end = platform::EndOfProcess(ProcessInfo);
  LogFields fields = {Field("pid", ProcessInfo.processId),
                      Field("status", end ? std::to_string(end->status) : std::string("unknown")),
                      Field("ms", now - StartedAtMs)};
  if (end && end->bySignal) fields.push_back(Field("signal", end->status - 128));
  Log().Write("java.end", fields);
  if (FormUpdate != nullptr) {
    FormUpdate->NoteApplicationEnd(StartedJar, JudgedExitStatus(end), StartedAtMs, now);
  }
}

void TFormSystem::TimerLauncherTimer(TComponent*) {
  CheckApplication();
}

void TFormSystem::TimerTerminateTimer(TComponent*) {
  // The updater form goes first, with a wait window it may still own.
  if (FormUpdate != nullptr) {
    delete FormUpdate;
    FormUpdate = nullptr;
  }
  TimerTerminate->SetEnabled(false);
  TimerLauncher->SetEnabled(false);
  Application->RequestTermination();
}

void RegisterLauncherResources() {
  FormDescription description;
  description.components = {
      {"TTimer",
       "TimerLauncher",
       {{"Enabled", false},
        {"Interval", std::int64_t{10000}},
        {"OnTimer", MethodRef{"TimerLauncherTimer"}}}},
      {"TTimer",
       "TimerTerminate",
       {{"Enabled", false},
        {"Interval", std::int64_t{2000}},
        {"OnTimer", MethodRef{"TimerTerminateTimer"}}}},
  };
  RegisterFormDescription("TFormSystem", std::move(description));
}

}  // namespace orvex
