#pragma once
// A std::thread that can be waited for with a time limit. A wait that runs out leaves the thread
// running; its owner keeps the object (for instance in a retired list) and joins it later. The
// destructor joins without a limit, so a thread is never abandoned.
//
// An exception escaping the body cannot end the process: it is caught here and named (its type,
// "unknown" for one that is no std::exception) to the optional `on_escaped_error`, which runs on
// the thread itself as its last act. Bodies are expected to catch and report their own errors
// first; this is the last line of defence.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brilvane {

class TimedThread {
 public:
  TimedThread() = default;
  using EscapedErrorHook = std::function<void(const std::string& error_type)>;

  explicit TimedThread(std::function<void()> body, EscapedErrorHook on_escaped_error = {});
  TimedThread(TimedThread&&) noexcept = default;
  TimedThread& operator=(TimedThread&& other) noexcept;
  ~TimedThread();

  // True from construction with a body until the body has returned.
  bool alive() const;
  // Waits at most `seconds` for the body to return; joins and returns true when it did (also when
  // there is no thread at all).
  bool join_for(double seconds);
  // Waits without a limit.
  void join();

  // Bodies of TimedThreads, across the process, that have been started and not yet returned: the
  // application's own live threads (those that libraries start are not among them). Any thread.
  static int running_bodies();
  // Moves the thread to its owner's list of retired threads (which joins it later): a wait with a
  // limit gave up on it. Owner's thread.
  void retire_into(std::vector<TimedThread>& retired);
  // Of the running bodies, those retired and still inside a call. Any thread.
  static int retired_bodies();

 private:
  struct Done {
    std::mutex mutex;
    std::condition_variable cv;
    bool finished = false;
    bool retired = false;
  };
  std::shared_ptr<Done> done_;
  std::thread thread_;
};

}  // namespace brilvane
