/*
 * Pairs a std::thread, which has no timed join, with a shared Done record. The thread sets
 * finished and signals as it ends; join_for waits for that flag and then joins, while alive only
 * reads it. Two process-wide counters follow the running bodies and those whose owner gave up
 * waiting.
 */
#include "app/controller/timed_thread.h"

#include <atomic>
#include <chrono>
#include <utility>

#include "engine/error_text.h"

namespace brilvane {
namespace {

std::atomic<int> running_body_count{0};
std::atomic<int> retired_body_count{0};

}  // namespace

TimedThread::TimedThread(std::function<void()> body, EscapedErrorHook on_escaped_error)
    : done_(std::make_shared<Done>()) {
  // Counted before the thread exists, so the body's own decrement cannot come first; a failed
  // start takes it back.
  ++running_body_count;
  try {
    // The lambda shares done and does not capture this, so the object can be moved while the body
    // runs.
    thread_ = std::thread([done = done_, body = std::move(body), on_escaped_error = std::move(on_escaped_error)] {
      try {
        body();
      } catch (...) {
        if (on_escaped_error) {
          try {
            on_escaped_error(current_error_type_name());
          } catch (...) {
            // A failing report cannot be reported in turn.
          }
        }
      }
      --running_body_count;
      std::lock_guard lock(done->mutex);
      done->finished = true;
      if (done->retired) --retired_body_count;
      done->cv.notify_all();
    });
  } catch (...) {
    --running_body_count;
    throw;
  }
}

TimedThread& TimedThread::operator=(TimedThread&& other) noexcept {
  if (this != &other) {
    // Assigning over a joinable std::thread would terminate the process, so the one held here is
    // joined first.
    join();
    done_ = std::move(other.done_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

TimedThread::~TimedThread() { join(); }

bool TimedThread::alive() const {
  if (!done_) return false;
  std::lock_guard lock(done_->mutex);
  return !done_->finished;
}

bool TimedThread::join_for(double seconds) {
  if (!done_) return true;
  {
    std::unique_lock lock(done_->mutex);
    const auto limit = std::chrono::duration<double>(seconds > 0.0 ? seconds : 0.0);
    if (!done_->cv.wait_for(lock, limit, [this] { return done_->finished; })) return false;
  }
  join();
  return true;
}

int TimedThread::running_bodies() { return running_body_count.load(); }

void TimedThread::retire_into(std::vector<TimedThread>& retired) {
  if (done_) {
    std::lock_guard lock(done_->mutex);
    // Tested under the mutex the thread finishes with, so a body is counted as retired at most
    // once, and not after it has finished.
    if (!done_->finished && !std::exchange(done_->retired, true)) ++retired_body_count;
  }
  retired.push_back(std::move(*this));
}

int TimedThread::retired_bodies() { return retired_body_count.load(); }

void TimedThread::join() {
  if (thread_.joinable()) thread_.join();
  done_.reset();
}

}  // namespace brilvane
