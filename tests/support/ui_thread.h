// Work handed from a test's thread to the UI thread while kivo_ui_run runs:
// the loop's tick (or any callback on the UI thread) calls run_pending, and
// on_ui waits until its job ran there.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace kivo_test {

class UiJobs {
public:
  // On the UI thread: runs the job handed over, if any.
  void run_pending() {
    std::function<void()> job;
    {
      std::lock_guard<std::mutex> l(m_);
      job.swap(job_);
    }
    if (job) {
      job();
      done_.fetch_add(1);
    }
  }
  // Hands fn to the UI thread and waits (at most 3 s) until it ran.
  void on_ui(std::function<void()> fn) {
    const int before = done_.load();
    {
      std::lock_guard<std::mutex> l(m_);
      job_ = std::move(fn);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (done_.load() == before && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

private:
  std::mutex m_;
  std::function<void()> job_;
  std::atomic<int> done_{0};
};

}  // namespace kivo_test
