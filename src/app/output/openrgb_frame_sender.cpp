/*
 * Keeps one pending frame per device in a map that submit fills and the sender thread empties as a
 * whole, so new frames gather while a round is being sent. The mutex guards the shared fields but
 * is released around each send and upkeep call, which may block. One condition variable serves
 * both directions: it wakes the thread for frames or a stop, and tells stop that run has ended.
 */
#include "app/output/openrgb_frame_sender.h"

#include <chrono>

#include "platform/process_tuning.h"

namespace brilvane {

OpenRGBFrameSender::OpenRGBFrameSender(SendFunction send, UpkeepFunction upkeep, double upkeep_period_s)
    : send_(std::move(send)), upkeep_(std::move(upkeep)), upkeep_period_s_(upkeep_period_s) {}

OpenRGBFrameSender::~OpenRGBFrameSender() { stop(); }

void OpenRGBFrameSender::start() {
  std::lock_guard lock(mutex_);
  if (running_) return;
  running_ = true;
  ended_ = false;
  last_round_reached_.reset();
  undelivered_since_.reset();
  thread_ = std::thread([this] {
    set_current_thread_name("openrgb-sender");
    run();
  });
}

void OpenRGBFrameSender::submit(std::vector<std::pair<std::string, LedFrame>> frames) {
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    // Set only when unset: frames taken at 0 s, 1 s and 2 s without a delivery give a wait of 2 s
    // at the last one, not 0.
    if (!frames.empty() && !undelivered_since_) undelivered_since_ = std::chrono::steady_clock::now();
    for (auto& [uuid, frame] : frames) pending_[uuid] = std::move(frame);
  }
  wake_.notify_one();
}

bool OpenRGBFrameSender::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

bool OpenRGBFrameSender::idle() const {
  std::lock_guard lock(mutex_);
  return pending_.empty() && !sending_;
}

std::optional<bool> OpenRGBFrameSender::last_round_reached() const {
  std::lock_guard lock(mutex_);
  return last_round_reached_;
}

double OpenRGBFrameSender::undelivered_for_s() const {
  std::lock_guard lock(mutex_);
  if (!undelivered_since_) return 0.0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - *undelivered_since_).count();
}

void OpenRGBFrameSender::stop(double patience_s, const std::function<void()>& hurry) {
  std::thread ending;
  {
    std::unique_lock lock(mutex_);
    running_ = false;
    pending_.clear();
    ending.swap(thread_);
    wake_.notify_all();
    // Holds at once when no thread was ever started, since ended_ begins true. The lock is dropped
    // before hurry and join because the thread needs it to finish run.
    const bool ended = wake_.wait_for(lock, std::chrono::duration<double>(patience_s), [this] { return ended_; });
    lock.unlock();
    if (!ended && hurry) hurry();
  }
  if (ending.joinable()) ending.join();
  std::lock_guard lock(mutex_);
  undelivered_since_.reset();
}

void OpenRGBFrameSender::run() {
  const auto period = std::chrono::duration<double>(upkeep_period_s_);
  auto next_upkeep = std::chrono::steady_clock::now();
  std::unique_lock lock(mutex_);
  while (running_) {
    if (pending_.empty() && std::chrono::steady_clock::now() < next_upkeep) {
      wake_.wait_until(lock, next_upkeep, [this] { return !running_ || !pending_.empty(); });
      continue;
    }
    std::map<std::string, LedFrame> frames;
    frames.swap(pending_);
    // Set under the same lock as the swap, so idle never sees the emptied map without the round it
    // became.
    sending_ = !frames.empty();
    lock.unlock();
    bool reached = false;
    for (const auto& [uuid, frame] : frames) {
      {
        // Asked before each device, so a stop waits for the send under way and not for the rest of
        // the round.
        std::lock_guard check(mutex_);
        if (!running_) break;
      }
      try {
        if (send_(uuid, frame)) reached = true;
      } catch (...) {
        // A failed send is a dark device, never the end of the sender.
      }
    }
    {
      std::lock_guard sent(mutex_);
      if (sending_) last_round_reached_ = reached;
      // Frames taken while this round was sent still wait for theirs.
      if (reached) {
        undelivered_since_.reset();
        if (!pending_.empty()) undelivered_since_ = std::chrono::steady_clock::now();
      }
      sending_ = false;
    }
    if (std::chrono::steady_clock::now() >= next_upkeep) {
      try {
        if (upkeep_) upkeep_();
      } catch (...) {
        // The upkeep reports its own failures; the next one is due a period later.
      }
      // Counted from the end of the upkeep, so one that blocks longer than a period is not due
      // again at once.
      next_upkeep = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
    }
    lock.lock();
  }
  ended_ = true;
  wake_.notify_all();
}

}  // namespace brilvane
