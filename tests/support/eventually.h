#pragma once
// Waits for a condition that another thread brings about, polling every millisecond. A test
// asserts on the result; the limit only keeps a broken test from hanging.
#include <chrono>
#include <thread>

namespace brilvane::test {

template <class Condition>
bool eventually(Condition&& condition, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace brilvane::test
