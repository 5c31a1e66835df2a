#pragma once
// A value that one thread replaces whole while others read it: every load and store is one
// atomic step (a short private lock), and readers get a copy.
#include <mutex>
#include <utility>

namespace brilvane {

template <typename T>
class SharedValue {
 public:
  SharedValue() = default;
  explicit SharedValue(T value) : value_(std::move(value)) {}
  SharedValue(const SharedValue&) = delete;
  SharedValue& operator=(const SharedValue&) = delete;

  T load() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void store(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace brilvane
