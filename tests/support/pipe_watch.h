#pragma once
// A test of code that must never wait on a named pipe (a FIFO) put where it reads fails, instead
// of hanging, where the code does wait: while a PipeWatch lives, a reader that still holds one of
// the pipes under its folder open after a generous limit is let go (a writer opens the pipe and
// closes it again, so the reader meets the pipe's end) and held_up() says so. Code that never opens
// the pipes, or opens them without waiting and lets go at once, never meets that writer.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

namespace brilvane::test {

class PipeWatch {
 public:
  // Watches every pipe under `folder`, those made later included.
  explicit PipeWatch(std::filesystem::path folder, std::chrono::seconds limit = std::chrono::seconds(30))
      : state_(std::make_shared<State>()),
        watcher_([state = state_, folder = std::move(folder), limit] { watch(*state, folder, limit); }) {}
  ~PipeWatch() {
    {
      std::lock_guard lock(state_->lock);
      state_->stopped = true;
    }
    state_->woken.notify_all();
    watcher_.join();
  }
  PipeWatch(const PipeWatch&) = delete;
  PipeWatch& operator=(const PipeWatch&) = delete;

  // Whether a reader was held up on one of the pipes until the limit.
  bool held_up() const { return state_->held_up; }

 private:
  // On the heap, shared with the watcher: it lives as long as the thread that uses it.
  struct State {
    std::mutex lock;
    std::condition_variable woken;
    bool stopped = false;
    std::atomic<bool> held_up{false};
  };

  static void watch(State& state, const std::filesystem::path& folder, std::chrono::seconds limit) {
    std::unique_lock lock(state.lock);
    if (state.woken.wait_for(lock, limit, [&state] { return state.stopped; })) return;
    while (!state.stopped) {
      std::error_code error;
      for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
           it.increment(error)) {
        if (it->symlink_status(error).type() != std::filesystem::file_type::fifo) continue;
        // Opens without waiting only where a reader holds the pipe open.
        const int writer = ::open(it->path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0) continue;
        state.held_up = true;
        ::close(writer);
      }
      state.woken.wait_for(lock, std::chrono::milliseconds(50), [&state] { return state.stopped; });
    }
  }

  std::shared_ptr<State> state_;
  std::thread watcher_;
};

}  // namespace brilvane::test
