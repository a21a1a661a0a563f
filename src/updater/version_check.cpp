/*
 * Runs the start-up version check. It fetches version.txt into a size-bounded buffer, turns the
 * reply into the remote version through AcceptManifest, and lets the update rule choose between
 * nothing, a skip logged as rolled back, and a download. Every check writes one "check" log line,
 * whether it succeeds or fails.
 */
#include "http/net_http.h"
#include "log/launcher_log.h"
#include "stream/bounded_memory_stream.h"
#include "updater/update_form.h"
#include "updater/update_log.h"
#include "updater/update_rule.h"
#include "updater/version_text.h"

namespace orvex {

TNetHTTPRequestOptions VersionCheckOptions() {
  TNetHTTPRequestOptions options;
  options.TotalTimeout = 60000;
  return options;
}

void TFormUpdate::CheckForUpdate() {
  if (Url == "0" || Url == "") return;  // updating is off
  FetchRemoteVersion();
  switch (DecideUpdate(RemoteVersion, LocalVersion, InstalledVersion, FailedVersion)) {
    case UpdateDecision::kNone:
      break;
    case UpdateDecision::kRolledBackOnce:
      Log().Write("download",
                  {Field("skipped", "rolled back before"), Field("version", RemoteVersion)});
      break;
    case UpdateDecision::kDownload:
      DownloadUpdate();
      break;
  }
}

void TFormUpdate::FetchRemoteVersion() {
  // The reset comes first so that any failure below leaves -1, which DecideUpdate reads as nothing
  // published.
  RemoteVersion = -1;
  RemoteSize = -1;
  RemoteSha256.clear();
  const auto start = std::chrono::steady_clock::now();
  std::int64_t bytes = 0;
  std::string status = "none";
  std::exception_ptr failure;
  try {
    TBoundedMemoryStream buffer(kMaxVersionTextSize);
    try {
      NetHTTPClient->Get(Url + "version.txt", buffer, VersionCheckOptions());
      status = ReplyStatus(*NetHTTPClient, nullptr);
    } catch (...) {
      // Status and byte count are taken before rethrowing, so the log line still shows how far a
      // failed reply got.
      status = ReplyStatus(*NetHTTPClient, std::current_exception());
      bytes = buffer.Size();
      throw;
    }
    bytes = buffer.Size();
    // If AcceptManifest throws, the assignment never happens and RemoteVersion keeps the -1 from
    // the reset.
    RemoteVersion = AcceptManifest(buffer.Text());
  } catch (...) {
    // Unreachable server, error status, oversized or malformed text, a signature that does not
    // verify: no remote version.
    failure = std::current_exception();
  }
  // Written on success and failure alike, with the password masked in the URL; the error field is
  // added only when something was thrown.
  LogFields fields = {Field("url", MaskUrlPassword(Url + "version.txt")),
                      Field("status", status),
                      Field("remote", RemoteVersion),
                      Field("local", LocalVersion),
                      Field("installed", InstalledVersion),
                      Field("bytes", bytes),
                      Field("ms", MillisecondsSince(start))};
  if (failure) fields.push_back(Field("error", ExceptionText(failure)));
  Log().Write("check", fields);
}

}  // namespace orvex
