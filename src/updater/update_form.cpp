#include "updater/update_form.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

#include "core/clock.h"
#include "core/text.h"
#include "http/net_http.h"
#include "http/redirect_rule.h"
#include "log/launcher_log.h"
#include "platform/clock.h"
#include "platform/directory_privacy.h"
#include "platform/events.h"
#include "platform/files.h"
#include "settings/run_settings.h"
#include "settings/setup_file.h"
#include "shell/application.h"
#include "shell/command_line.h"
#include "updater/data_dir.h"
#include "updater/delta_download.h"
#include "updater/download_worker.h"
#include "updater/installer.h"
#include "updater/jar_download.h"
#include "updater/progress.h"
#include "updater/rollback.h"
#include "updater/staged_update.h"
#include "updater/update_fetch.h"
#include "updater/update_lock.h"
#include "updater/update_log.h"
#include "updater/update_rule.h"
#include "updater/wait_form.h"

namespace orvex {

TFormUpdate* FormUpdate = nullptr;

// A download on its own thread and what it reads and writes. The worker is the last member, so
// it is stopped and joined before anything it uses goes.
struct RunningDownload {
  JarDownloadRequest request;
  std::string installedJar;
  DeltaDownloadResult result;
  std::int64_t start = 0;  // a NowMs() reading: the transfer's start, without the window's
  std::int32_t version = -1;
  // Behind the application: the data directory's lock stays held until the end.
  bool behind = false;
  std::unique_ptr<TUpdateLock> lock;
  std::unique_ptr<TDownloadWorker> worker;
};

namespace {

// The wait window for the length of a download: shown on creation and kept painted by the loop
// while the transfer runs on its own thread, destroyed on every way out.
class WaitWindowScope {
 public:
  explicit WaitWindowScope(TFormUpdate* owner) {
    FormWait = nullptr;
    FormWait = new TFormWait(owner);  // owned by the updater form
    FormWait->Show();
    Application->ProcessPendingEvents();
  }
  ~WaitWindowScope() {
    delete FormWait;
    FormWait = nullptr;
  }
  WaitWindowScope(const WaitWindowScope&) = delete;
  WaitWindowScope& operator=(const WaitWindowScope&) = delete;
};

// The bar follows the worker's figures; a repaint that fails never fails the download.
void ShowWaitProgress(std::int64_t written, std::int64_t total) {
  if (FormWait == nullptr || total <= 0) return;
  try {
    FormWait->ShowProgress(written, total);
  } catch (...) {
  }
}

// The download line: where from, how it went and which way the jar came, then `outcome`.
LogFields DownloadFields(const std::string& url, const DeltaDownloadResult& result, std::int64_t ms,
                         LogFields outcome) {
  LogFields fields{Field("url", MaskUrlPassword(url)), Field("status", result.status),
                   Field("bytes", result.bytes), Field("ms", ms),
                   Field("KiBps", KiBPerSecond(result.bytes, ms))};
  fields.insert(fields.end(), outcome.begin(), outcome.end());
  fields.push_back(Field("way", result.way));
  fields.push_back(Field("reused", result.reused));
  fields.push_back(Field("fetched", result.fetched));
  if (result.resumedFrom > 0) fields.push_back(Field("resumedFrom", result.resumedFrom));
  return fields;
}

}  // namespace

TFormUpdate::TFormUpdate(TComponent* owner, const UpdateSettings& settings,
                         const std::string& jarName)
    : TForm(owner), settings_(settings), jarName_(jarName), store_("") {
  LoadDescription("TFormUpdate");
  NetHTTPClient = DescribedClient(*this);
  NetHTTPClient->ProxySetting = settings_.proxy;
  try {
    // A company's own CA for the update server; when named but unusable, every check fails.
    if (!settings_.caFile.empty())
      TUpdateFetch(*NetHTTPClient).LoadTrustAnchors(ExeDir() + settings_.caFile);
  } catch (...) {
    // Settings are optional: the rest keeps what was read.
    Log().Write("failure",
                {Field("step", "update-settings"), Field("error", CurrentExceptionText())});
  }
  // The jar name becomes file names in the data directory: one that could leave it is refused.
  CheckJarName(jarName_);
  const std::string dataDir = ChooseDataDir(settings_.appDataUpdate, jarName_, ExeDir());
  // The log lives beside the updates; lines written before this moment were kept for it.
  Log().Open(dataDir + kLogFileName);
  store_ = TUpdateStateStore(dataDir + kSetupFileName);
  state_ = store_.Load();
  paths_ = UpdatePathsFor(dataDir, jarName_);
  Log().Write(
      "settings",
      {Field("section", "UPDATE"), Field("url", MaskUrlPassword(settings_.url)),
       Field("appDataUpdate", settings_.appDataUpdate), Field("version", settings_.version),
       Field("dataDir", dataDir), Field("localVersion", state_.version),
       Field("backupVersion", state_.backupVersion), Field("failedVersion", state_.failedVersion),
       Field("watchedVersion", state_.watchedVersion), Field("badStarts", state_.badStarts),
       Field("publicKey", settings_.publicKey), Field("caFile", settings_.caFile),
       Field("maxSize", settings_.maxSizeMiB), Field("waitMax", settings_.waitMaxSeconds)});
}

TFormUpdate::~TFormUpdate() {
  // The end of the session (or of the program) while the jar is on its way: the transfer stops
  // within a second, keeps what came, and says so in the log.
  if (download_) {
    download_->worker->Stop();
    download_->worker->Join();
    LogDownloadEnd();
    download_.reset();
  }
}

void TFormUpdate::CheckForUpdate() {
  InstallStagedUpdate();
  const std::string& url = settings_.url;
  if (url == "0" || url == "") return;  // updating is off
  const std::int64_t start = NowMs();
  TUpdateFetch fetch(*NetHTTPClient);
  ManifestRules rules;
  if (!settings_.publicKey.empty()) rules.publicKeyFile = ExeDir() + settings_.publicKey;
  rules.jarName = jarName_;
  rules.recordedVersion = state_.version;
  rules.nowUtcSeconds = platform::UtcNowSeconds();
  const ManifestCheck check = CheckManifest(fetch, url, rules);
  remote_ = check.manifest;
  if (rules.publicKeyFile.empty()) unsignedRemote_ = remote_.version;
  LogFields fields = {Field("url", MaskUrlPassword(url + "version.txt")),
                      Field("status", check.status),
                      Field("remote", remote_.version),
                      Field("local", state_.version),
                      Field("installed", settings_.version),
                      Field("bytes", check.bytes),
                      Field("ms", MillisecondsSince(start)),
                      Field("signature", check.signature)};
  if (check.failure) {
    if (!check.failedFile.empty()) fields.push_back(Field("failed", check.failedFile));
    if (!check.signatureStatus.empty()) fields.push_back(Field("sigStatus", check.signatureStatus));
    if (!check.refused.empty()) fields.push_back(Field("refused", check.refused));
    fields.push_back(Field("error", ExceptionText(check.failure)));
  }
  Log().Write("check", fields);
  switch (DecideUpdate(remote_.version, state_.version, settings_.version, state_.failedVersion)) {
    case UpdateDecision::kNone:
      break;
    case UpdateDecision::kRolledBackOnce:
      Log().Write("download",
                  {Field("skipped", "rolled back before"), Field("version", remote_.version)});
      break;
    case UpdateDecision::kDownload:
      // The administrator's pin: nothing above it is fetched, whatever the server offers.
      if (remote_.version > settings_.maxVersion) {
        Log().Write("download",
                    {Field("skipped", "above maxVersion"), Field("version", remote_.version),
                     Field("maxVersion", settings_.maxVersion)});
        break;
      }
      DownloadUpdate();
      break;
  }
}

void TFormUpdate::DownloadUpdate() {
  JarDownloadRequest request;
  request.url = settings_.url + jarName_ + ".tmp";
  request.targetFile = paths_.tmpFile;
  request.sizeLimit = DownloadLimit(remote_.size, settings_.maxSizeMiB);
  request.version = remote_.version;
  request.expectedSize = remote_.size;
  request.expectedSha256 = remote_.sha256;
  std::int64_t start = NowMs();
  DeltaDownloadResult result;
  try {
    // Where others may write, they could swap the files between our checks and renames.
    if (!platform::DirectoryIsPrivate(paths_.dataDir)) {
      Log().Write("download", {Field("skipped", "data directory not private"),
                               Field("dir", paths_.dataDir), Field("version", remote_.version)});
      return;
    }
    auto lock = std::make_unique<TUpdateLock>(paths_.lockFile);
    if (!lock->Held()) {
      // Another launcher is updating: the current jar starts.
      Log().Write("download", {Field("skipped", lock->Reason()), Field("file", paths_.lockFile),
                               Field("version", remote_.version)});
      return;
    }
    // What another launcher recorded before we held the lock is the record this install builds
    // on: a record read at start-up could label the backup with a version it no longer holds.
    state_ = store_.Load();
    if (DecideUpdate(remote_.version, state_.version, settings_.version, state_.failedVersion) !=
        UpdateDecision::kDownload) {
      Log().Write("download", {Field("skipped", "record changed by another launcher"),
                               Field("version", remote_.version), Field("local", state_.version)});
      return;
    }
    WaitWindowScope wait(this);
    request.freeSpace = platform::FreeDiskSpace(paths_.dataDir);
    download_ = std::make_unique<RunningDownload>();
    download_->request = request;
    download_->version = remote_.version;
    // The jar the launcher would start lends its unchanged entries to the new one.
    download_->installedJar = UseDownloadedJar() ? paths_.jarFile : ExeDir() + jarName_ + ".jar";
    download_->start = start = NowMs();
    RunningDownload& running = *download_;
    TNetHTTP& client = *NetHTTPClient;
    // The client and the fetcher belong to the worker until it has ended.
    running.worker = std::make_unique<TDownloadWorker>(
        [&running, &client](const std::atomic<bool>& stop, const TDownloadWorker::Report& report) {
          TUpdateFetch fetch(client, &stop);
          running.result = DownloadJarDelta(fetch, running.request, running.installedJar, report);
        },
        [] {
          if (FormUpdate != nullptr) FormUpdate->DownloadEnded();
        });
    if (!WaitForDownload()) {
      // The application starts with the jar it has; the download goes on within the same bounds
      // and is staged for the next start, never put over the jar the application holds.
      running.lock = std::move(lock);
      running.behind = true;
      Log().Write("download", {Field("url", MaskUrlPassword(request.url)),
                               Field("waitMax", settings_.waitMaxSeconds),
                               Field("behind", "the application starts")});
      return;
    }
    running.worker->Join();
    LogDownloadEnd();
    result = running.result;
    download_.reset();
    if (!result.failure) state_ = InstallJar(paths_, remote_.version, state_, store_).state;
  } catch (...) {
    // A failed install installs nothing; the launch goes on with the jar the rules select.
    download_.reset();
    const std::int64_t ms = MillisecondsSince(start);
    Log().Write("download",
                DownloadFields(request.url, result, ms,
                               {Field("ok", 0), Field("error", CurrentExceptionText())}));
  }
}

bool TFormUpdate::WaitForDownload() {
  TDownloadWorker& worker = *download_->worker;
  const std::int64_t waitMs = std::int64_t{settings_.waitMaxSeconds} * 1000;
  const std::int64_t deadline = NowMs() + waitMs;
  // Wakes the loop at the deadline, whatever the transfer does.
  std::unique_ptr<platform::TimerSink, void (*)(platform::TimerSink*)> alarm(
      waitMs > 0 ? platform::CreateTimerSink([] {}) : nullptr, platform::DestroyTimerSink);
  if (alarm)
    platform::StartTimer(alarm.get(),
                         static_cast<std::uint32_t>(std::min<std::int64_t>(waitMs, 1 << 30)));
  while (!worker.Done()) {
    Application->ProcessPendingEvents();
    // A close request taken here ends the launcher once the download has stopped.
    if (Application->Terminated()) worker.Stop();
    ShowWaitProgress(worker.Written(), worker.Total());
    if (worker.Done()) break;
    if (waitMs > 0 && !worker.Stopped() && NowMs() >= deadline) return false;
    platform::WaitForEvent();
  }
  return true;
}

void TFormUpdate::DownloadEnded() {
  if (!download_ || !download_->behind || !download_->worker->Done()) return;
  download_->worker->Join();
  LogDownloadEnd();
  if (!download_->result.failure && !download_->worker->Stopped()) {
    try {
      const StagedUpdate staged = StageDownload(paths_, download_->version, store_);
      Log().Write("staged", {Field("version", staged.version), Field("file", StagedJarFile(paths_)),
                             Field("bytes", staged.size)});
    } catch (...) {
      Log().Write("failure", {Field("step", "stage"), Field("error", CurrentExceptionText())});
    }
  }
  download_.reset();  // the lock goes with it
}

void TFormUpdate::InstallStagedUpdate() {
  const std::string stagedFile = StagedJarFile(paths_);
  try {
    const StagedUpdate record = store_.LoadStaged();
    if (record.version < 0 && !platform::FileExists(stagedFile)) return;
    if (!platform::DirectoryIsPrivate(paths_.dataDir)) return;
    TUpdateLock lock(paths_.lockFile);
    if (!lock.Held()) return;  // the holder may be staging it right now
    state_ = store_.Load();
    const StagedUpdate current = store_.LoadStaged();
    const bool wanted = current.version >= 0 && current.version <= settings_.maxVersion &&
                        DecideUpdate(current.version, state_.version, settings_.version,
                                     state_.failedVersion) == UpdateDecision::kDownload;
    std::optional<StagedUpdate> found;
    if (platform::FileExists(stagedFile)) found = FingerprintFile(stagedFile, current.version);
    const StagedDecision decision = DecideStaged(current, wanted, found ? &*found : nullptr);
    if (!decision.install) {
      if (decision.dropped.empty()) return;
      platform::RemoveFile(stagedFile);
      if (current.version >= 0) store_.SaveStaged(StagedUpdate{});
      Log().Write("staged",
                  {Field("version", current.version), Field("dropped", decision.dropped)});
      return;
    }
    platform::RemoveFile(paths_.tmpFile);
    if (!platform::RenameFile(stagedFile, paths_.tmpFile)) {
      throw Exception("The staged jar cannot be moved to " + paths_.tmpFile);
    }
    store_.SaveStaged(StagedUpdate{});
    Log().Write("staged", {Field("version", current.version), Field("install", 1)});
    state_ = InstallJar(paths_, current.version, state_, store_).state;
  } catch (...) {
    // The jar in place starts; a staged jar that could not go in is looked at again next time.
    Log().Write("failure", {Field("step", "staged"), Field("error", CurrentExceptionText())});
  }
}

void TFormUpdate::LogDownloadEnd() {
  const RunningDownload& running = *download_;
  const DeltaDownloadResult& result = running.result;
  const std::int64_t ms = MillisecondsSince(running.start);
  if (result.failure) {
    // A failed download installs nothing; the launch goes on with the jar the rules select.
    Log().Write("download",
                DownloadFields(running.request.url, result, ms,
                               {Field("ok", 0), Field("error", ExceptionText(result.failure))}));
  } else {
    Log().Write("download",
                DownloadFields(running.request.url, result, ms,
                               {Field("ok", 1),
                                Field("digest", remote_.sha256.empty() ? "none" : "verified")}));
  }
}

bool TFormUpdate::UseDownloadedJar() const {
  return UseDataDirJar(state_.version, settings_.version, unsignedRemote_,
                       platform::FileExists(paths_.jarFile));
}

void TFormUpdate::NoteApplicationEnd(const std::string& startedJar, std::optional<int> exitStatus,
                                     std::int64_t startedMs, std::int64_t endedMs) {
  state_ = orvex::NoteApplicationEnd(paths_, state_, settings_.version, startedJar, exitStatus,
                                     startedMs, endedMs, store_);
}

void RegisterUpdaterResources() {
  FormDescription description;
  // The client's stored settings; the time limits keep a silent server from holding up the
  // application's start, and a URL with a user name and password is answered in process.
  description.components = {
      {"TNetHTTP",
       "NetHTTPClient",
       {{"MaxAuthRetries", std::int64_t{1}},
        {"AllowCookies", true},
        // A server that moved the files (to a CDN, an object store, https) is followed there,
        // within the redirect rule.
        {"HandleRedirects", true},
        {"RedirectMaximum", std::int64_t{kMaxRedirectHops}},
        {"HTTPOptions", std::string("[hoInProcessAuth,hoForceEncodeParams]")},
        {"ConnectTimeout", std::int64_t{15000}},
        {"ReadTimeout", std::int64_t{30000}},
        {"ProxyParams.ProxyPort", std::int64_t{0}},
        {"ProxyParams.BasicAuthentication", false},
        {"Request.Accept", std::string("text/html, */*")},
        {"Request.UserAgent", std::string("Mozilla/3.0 (compatible; Orvex Updater)")},
        {"Request.BasicAuthentication", false},
        {"Request.ContentLength", std::int64_t{-1}},
        {"Request.ContentRangeStart", std::int64_t{-1}},
        {"Request.ContentRangeEnd", std::int64_t{-1}},
        {"Request.ContentRangeInstanceLength", std::int64_t{-1}}}},
  };
  RegisterFormDescription("TFormUpdate", std::move(description));
}

}  // namespace orvex
