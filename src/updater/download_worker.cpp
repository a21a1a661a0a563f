#include "updater/download_worker.h"

#include "core/clock.h"
#include "platform/events.h"
#include "updater/progress.h"

namespace orvex {

TDownloadWorker::TDownloadWorker(Job job) {
  thread_ = std::thread([this, job = std::move(job)] { Run(job); });
}

TDownloadWorker::~TDownloadWorker() {
  Stop();
  Join();
}

void TDownloadWorker::Join() {
  if (thread_.joinable()) thread_.join();
}

void TDownloadWorker::Run(const Job& job) {
  TRepaintThrottle throttle;
  const Report progress = [this, &throttle](std::int64_t written, std::int64_t total) {
    written_ = written;
    total_ = total;
    // The wake carries nothing: the loop reads the figures above when it comes round.
    if (throttle.Due(NowMs())) platform::PostTask([] {});
  };
  try {
    job(stop_, progress);
  } catch (...) {
    // The job reports its own failures; nothing may escape a thread.
  }
  done_ = true;
  platform::PostTask([] {});
}

}  // namespace orvex
