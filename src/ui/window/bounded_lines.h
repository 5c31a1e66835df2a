#pragma once
// Bounded queues of text lines. `BoundedLines` keeps at most `capacity` lines: adding one more at
// either end drops one from the other end. `StreamQueue` is the same bounded queue shared by any
// number of writer threads and the one GUI-thread reader. A capacity below 1 counts as 1.
#include <QString>
#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace brilvane {

class BoundedLines {
 public:
  explicit BoundedLines(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

  // Appends at the back; when full, the front (oldest) line is dropped.
  void push_back(QString line) {
    if (lines_.size() == capacity_) lines_.pop_front();
    lines_.push_back(std::move(line));
  }
  // Adds at the front; when full, the back line is dropped.
  void push_front(QString line) {
    if (lines_.size() == capacity_) lines_.pop_back();
    lines_.push_front(std::move(line));
  }
  std::optional<QString> take_front() {
    if (lines_.empty()) return std::nullopt;
    QString line = std::move(lines_.front());
    lines_.pop_front();
    return line;
  }

  size_t size() const { return lines_.size(); }
  size_t capacity() const { return capacity_; }
  bool empty() const { return lines_.empty(); }
  const QString& operator[](size_t index) const { return lines_[index]; }
  auto begin() const { return lines_.begin(); }
  auto end() const { return lines_.end(); }
  std::vector<QString> lines() const { return {lines_.begin(), lines_.end()}; }

 private:
  size_t capacity_;
  std::deque<QString> lines_;
};

class StreamQueue {
 public:
  explicit StreamQueue(size_t capacity) : lines_(capacity) {}

  // Any thread.
  void append(QString line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  // The oldest line, or none when the queue is empty. Any thread (the window drains it on the
  // GUI thread).
  std::optional<QString> take() {
    std::lock_guard lock(mutex_);
    return lines_.take_front();
  }
  size_t size() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
  }

 private:
  mutable std::mutex mutex_;
  BoundedLines lines_;
};

}  // namespace brilvane
