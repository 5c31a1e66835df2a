#pragma once
// A value that one thread replaces whole while others read it: readers get a shared pointer to an
// immutable snapshot (old or new, never half-written); writers swap in a new one.
//
// Use T = const X for data (group states, devices, gamma tables) and T = X for shared objects with
// their own thread rules (transports). load() and store() never block longer than a pointer copy;
// update() serialises writers against each other so that read-modify-write loses nothing.
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace brilvane {

template <class T>
class SnapshotCell {
 public:
  SnapshotCell() = default;
  explicit SnapshotCell(std::shared_ptr<T> value) : value_(std::move(value)) {}
  SnapshotCell(const SnapshotCell&) = delete;
  SnapshotCell& operator=(const SnapshotCell&) = delete;

  std::shared_ptr<T> load() const {
    std::lock_guard lock(value_mutex_);
    return value_;
  }

  void store(std::shared_ptr<T> value) {
    std::lock_guard writer(writer_mutex_);
    swap_in(std::move(value));
  }

  void reset() { store(nullptr); }

  // Stores `desired` only when the cell still holds `expected` (the same object); false otherwise.
  // Serialised with the other writers, so no write slips in between the test and the store.
  bool compare_and_store(const std::shared_ptr<T>& expected, std::shared_ptr<T> desired) {
    std::lock_guard writer(writer_mutex_);
    if (load() != expected) return false;
    swap_in(std::move(desired));
    return true;
  }

  // Copies the current value (or a default one when empty), lets `change` modify the copy and
  // stores it. Writers are serialised, readers are not held up. Returns what it stored, which a
  // later load() may already have replaced.
  template <class F>
  std::shared_ptr<T> update(F&& change) {
    using Value = std::remove_const_t<T>;
    std::lock_guard writer(writer_mutex_);
    const std::shared_ptr<T> current = load();
    std::shared_ptr<Value> next = current ? std::make_shared<Value>(*current) : std::make_shared<Value>();
    change(*next);
    swap_in(next);
    return next;
  }

 private:
  void swap_in(std::shared_ptr<T> value) {
    std::shared_ptr<T> old;
    {
      std::lock_guard lock(value_mutex_);
      old = std::exchange(value_, std::move(value));
    }
    // `old` is released here, outside the lock, in case it was the last owner.
  }

  mutable std::mutex value_mutex_;
  std::mutex writer_mutex_;
  std::shared_ptr<T> value_;
};

// A callback that the window assigns while other threads call it: `slot = fn;`, then
// `if (auto f = slot.get()) (*f)(args...)`. Each caller reads it once per call.
template <class Signature>
class CallbackSlot {
 public:
  using Function = std::function<Signature>;

  CallbackSlot& operator=(Function function) {
    cell_.store(function ? std::make_shared<const Function>(std::move(function)) : nullptr);
    return *this;
  }
  CallbackSlot& operator=(std::nullptr_t) {
    cell_.reset();
    return *this;
  }
  std::shared_ptr<const Function> get() const { return cell_.load(); }
  explicit operator bool() const { return get() != nullptr; }

 private:
  SnapshotCell<const Function> cell_;
};

}  // namespace brilvane
