#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace orvex {

// One transfer on a thread of its own, so the loop's thread keeps handling events (a close
// request, the end of the session, the wait window's paints) while bytes arrive. The job gets
// the stop flag to hand to the transfer and a progress report; the loop's thread reads the
// progress and the end from here. When the job has ended, `onEnd` is posted to the loop's thread
// (it must not rely on this object still being there); at most ten times a second, when the job
// has made progress, an empty task is posted to wake the loop.
class TDownloadWorker {
 public:
  using Report = std::function<void(std::int64_t written, std::int64_t total)>;
  using Job = std::function<void(const std::atomic<bool>& stop, const Report& progress)>;

  // Starts the job at once. Whatever the job uses must outlive this object.
  explicit TDownloadWorker(Job job, std::function<void()> onEnd = {});
  // Stops the job and waits for its thread: nothing of it runs once this returns.
  ~TDownloadWorker();
  TDownloadWorker(const TDownloadWorker&) = delete;
  TDownloadWorker& operator=(const TDownloadWorker&) = delete;

  // Asks the transfer to end (it looks at least every 250 ms); from the loop's thread.
  void Stop() { stop_ = true; }
  bool Stopped() const { return stop_.load(); }
  // Whether the job has returned; its results may be read once this is true.
  bool Done() const { return done_.load(); }
  // Waits for the thread (Done() is true afterwards).
  void Join();

  // The bytes written so far and the announced total (-1: not known yet).
  std::int64_t Written() const { return written_.load(); }
  std::int64_t Total() const { return total_.load(); }

 private:
  void Run(const Job& job, const std::function<void()>& onEnd);

  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<std::int64_t> written_{0};
  std::atomic<std::int64_t> total_{-1};
  std::thread thread_;
};

}  // namespace orvex
