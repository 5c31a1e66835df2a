#pragma once
// Turns termination signals into a request the program handles at a point of its choosing, for as
// long as the guard lives; the previous handlers come back afterwards. The handler only records the
// first signal, writes a byte to a pipe and tells the termination watch (termination_watch.h): a
// waiting loop sleeps in `wait_for`, which the byte wakes, an event loop watches `wake_fd()`. One
// guard at a time, created on the main thread.
//
// A signal the process was started with ignored stays ignored (SIGHUP under nohup, SIGINT in a job
// a script started in the background), SIGTERM aside: a service manager's stop always ends the
// program as a quit.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <vector>

namespace brilvane {

class InterruptSignals {
 public:
  explicit InterruptSignals(std::initializer_list<int> signal_numbers = {SIGINT, SIGTERM});
  ~InterruptSignals();
  InterruptSignals(const InterruptSignals&) = delete;
  InterruptSignals& operator=(const InterruptSignals&) = delete;

  // Takes `signal_numbers` with the guards' handler for the rest of the process' life: a guard's
  // end gives them back to it, never to their default action, so a second signal during the end
  // of the run cannot cut it short. Main thread, before any other thread starts.
  static void handle_for_good(std::initializer_list<int> signal_numbers);

  // Set from the signal handler when one of the signals arrived (or had, before the guard, for
  // the termination watch).
  const std::atomic<bool>& requested() const;
  // The number of the first signal that arrived, 0 while none did.
  int received() const;
  // Sleeps at most `limit`, and ends at once when one of the signals arrives (or had already);
  // true when one has. Without a pipe it sleeps the whole `limit`. Leaves the pipe's bytes to its
  // other reader. Any thread.
  bool wait_for(std::chrono::milliseconds limit) const;
  // Becomes readable once a signal arrived (one byte per signal; the reader drains it). -1 when no
  // pipe could be made: then only the flag tells.
  int wake_fd() const { return pipe_[0]; }

 private:
  struct Taken {
    int signal_number;
    struct sigaction previous;
  };
  std::vector<Taken> taken_;
  int pipe_[2] = {-1, -1};
};

// Exit code of a process ended by an interrupt request (Ctrl+C).
inline constexpr int INTERRUPTED_EXIT_CODE = 130;

// The shell's exit code of a process ended by `signal_number`: 128 + the number (143 for SIGTERM).
constexpr int signal_exit_code(int signal_number) { return 128 + signal_number; }

}  // namespace brilvane
