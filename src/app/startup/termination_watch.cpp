#include "app/startup/termination_watch.h"

#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "app/startup/interrupt_signals.h"
#include "platform/library_files.h"
#include "platform/process_tuning.h"
#include "utils/process_end_steps.h"

namespace brilvane {
namespace {

std::atomic<bool> watch_started{false};
std::atomic<int> watched_signal{0};
sem_t signal_arrived;  // posted by the handler for each signal
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

// Signals reach the program's other threads, never these.
void refuse_signals_on_this_thread() {
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

void tell(const std::string& line) {
  // Straight to the descriptor: a stream's lock may be held by a thread that does not come back.
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

// The end steps run on a thread of their own, so that one that waits (for a device write, say)
// costs the end no more than the bound.
struct StepsRun {
  std::mutex mutex;
  std::condition_variable ended_changed;
  bool ended = false;
};

void run_steps_until(std::chrono::steady_clock::time_point deadline) {
  auto* run = new StepsRun;  // left to the process' end with the thread that may still use it
  try {
    std::thread([run] {
      refuse_signals_on_this_thread();
      set_current_thread_name("end-steps");
      run_process_end_steps();
      std::lock_guard lock(run->mutex);
      run->ended = true;
      run->ended_changed.notify_all();
    }).detach();
  } catch (...) {
    tell("[shutdown] the end steps could not be started\n");
    return;
  }
  std::unique_lock lock(run->mutex);
  if (!run->ended_changed.wait_until(lock, deadline, [run] { return run->ended; }))
    tell("[shutdown] the end steps did not return in time; left to the process' end\n");
}

void watch() {
  refuse_signals_on_this_thread();
  set_current_thread_name("end-watch");
  while (::sem_wait(&signal_arrived) != 0) {
  }
  const auto arrived_at = std::chrono::steady_clock::now();
  const int exit_code = signal_exit_code(watched_signal.load());
  std::this_thread::sleep_until(arrived_at + TERMINATION_QUIT_PATIENCE);
  tell("[shutdown] the quit has not ended the program " + std::to_string(TERMINATION_QUIT_PATIENCE.count()) +
       " ms after the termination signal; it ends now\n");
  run_steps_until(arrived_at + TERMINATION_END_BOUND);
  remove_runs_folder();
  ::_exit(exit_code);
}

}  // namespace

void start_termination_watch() {
  if (watch_started.load()) return;
  bool started = ::sem_init(&signal_arrived, 0, 0) == 0;
  try {
    if (started) std::thread(watch).detach();
  } catch (...) {
    started = false;
  }
  if (!started) tell("[startup] the termination watch could not be started; a quit that waits is not cut short\n");
  watch_started.store(started);
  InterruptSignals::handle_for_good(TERMINATION_SIGNALS);
}

void notify_termination_watch(int signal_number) noexcept {
  if (!watch_started.load()) return;
  int none = 0;
  watched_signal.compare_exchange_strong(none, signal_number);
  ::sem_post(&signal_arrived);
}

int termination_watch_signal() { return watched_signal.load(); }

}  // namespace brilvane
