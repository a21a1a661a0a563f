/*
 * Registers the shell, HTTP, UI and form resources, then starts the application, creates the
 * hidden main form and runs its loop. Registration comes first because the main form's constructor
 * loads its description by the name "TFormMain" that RegisterMainFormResources registers. The
 * result is the main form's run exit code, or 0 after any exception has been shown in an error
 * box.
 */
#include "app/entry.h"

#include "app/main_form.h"
#include "launcher/system_form.h"
#include "shell/application.h"
#include "shell/shell_classes.h"
#include "ui/ui_classes.h"
#include "updater/http_component.h"
#include "updater/update_form.h"
#include "updater/wait_form.h"

namespace orvex {

namespace {

void RegisterResources() {
  RegisterShellClasses();
  RegisterHttpClasses();
  RegisterUiClasses();
  RegisterMainFormResources();
  RegisterLauncherResources();
  RegisterUpdaterResources();
  RegisterWaitFormResources();
}

}  // namespace

int ProgramEntry() {
  try {
    RegisterResources();
    Application->Initialize();
    Application->SetMainFormOnTaskBar(true);
    Application->SetTitle("Tramelo Orvex IP");
    Application->CreateForm(FormMain);
    Application->Run();
    // A run that could not start the application says so to whoever started the launcher.
    return FormMain != nullptr ? FormMain->RunExitCode() : 0;
  } catch (const Exception& failure) {
    Application->ShowErrorBox(failure);
  } catch (...) {
    Application->ShowErrorBox(Exception());
  }
  return 0;
}

}  // namespace orvex
