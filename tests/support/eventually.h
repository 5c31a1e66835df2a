#pragma once
// Waits for a condition that another thread or process brings about, polling every `interval`
// (a millisecond unless the condition is costly to ask). A test asserts on the result; the limit
// only keeps a broken test from hanging.
#include <chrono>
#include <thread>

namespace brilvane::test {

template <class Condition>
bool eventually(Condition&& condition, std::chrono::milliseconds limit = std::chrono::seconds(5),
                std::chrono::milliseconds interval = std::chrono::milliseconds(1)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(interval);
  }
  return true;
}

}  // namespace brilvane::test
