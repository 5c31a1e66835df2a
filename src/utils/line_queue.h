#pragma once
// A bounded first-in first-out queue of text lines through which any number of threads hand lines
// to one reader (the window's GUI thread). Appending to a full queue drops the oldest line without
// notice. Each append and each take is one indivisible step under the queue's own lock; a writer
// never waits for the reader beyond that step.
#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace brilvane {

class LineQueue {
 public:
  // A capacity below 1 counts as 1.
  explicit LineQueue(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

  void append(std::string line) {
    std::lock_guard lock(mutex_);
    if (lines_.size() == capacity_) lines_.pop_front();
    lines_.push_back(std::move(line));
  }

  // The oldest line, or none when the queue is empty.
  std::optional<std::string> take() {
    std::lock_guard lock(mutex_);
    if (lines_.empty()) return std::nullopt;
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
  }

  size_t size() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
  }

 private:
  const size_t capacity_;
  mutable std::mutex mutex_;
  std::deque<std::string> lines_;
};

}  // namespace brilvane
