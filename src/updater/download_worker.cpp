#include "updater/download_worker.h"

#include "core/clock.h"
#include "platform/events.h"
#include "updater/progress.h"

namespace orvex {

TDownloadWorker::TDownloadWorker(Job job, std::function<void()> onEnd) {
  thread_ =
      std::thread([this, job = std::move(job), onEnd = std::move(onEnd)] { Run(job, onEnd); });
}

TDownloadWorker::~TDownloadWorker() {
  Stop();
  Join();
}

void TDownloadWorker::Join() {
  if (thread_.joinable()) thread_.join();
}

void TDownloadWorker::Run(const Job& job, const std::function<void()>& onEnd) {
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
  platform::PostTask(onEnd ? onEnd : [] {});
}

}  // namespace orvex
