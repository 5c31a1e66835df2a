#pragma once
// A termination signal ends the process within TERMINATION_END_BOUND of its first arrival, wherever
// the program's threads wait. The program's own handling runs first (the quit, told through
// InterruptSignals), while a thread of the watch's own, which no library call ever holds, waits.
// When the process is still there TERMINATION_QUIT_PATIENCE after the signal (a thread inside a
// library call that does not return, such as an open of a FIFO put where a library reads its
// configuration, even the GUI thread's before the window), that thread ends it: it runs the
// process' end steps (utils/process_end_steps.h: the lights off, the run recorded as ended) for
// as long as the bound leaves them, removes the run's private folder (platform/library_files.h),
// and ends the process with the signal's exit code, 128 + its number. A later signal changes
// neither the code nor the time.
#include <signal.h>

#include <chrono>
#include <initializer_list>

namespace brilvane {

// The signals that end the program as a quit does.
inline constexpr std::initializer_list<int> TERMINATION_SIGNALS = {SIGINT, SIGTERM, SIGHUP};
// How long the quit is given before the watch ends the process itself.
inline constexpr std::chrono::milliseconds TERMINATION_QUIT_PATIENCE{2400};
// By then the process has ended, whatever its end steps still wait for (a file being synced to the
// disk holds the end a little longer).
inline constexpr std::chrono::milliseconds TERMINATION_END_BOUND{2700};

// Starts the watch and takes TERMINATION_SIGNALS for the rest of the process' life
// (InterruptSignals::handle_for_good). Once, on the main thread, before any other thread starts.
void start_termination_watch();

// From the signal handler, async-signal-safe: `signal_number` arrived. Nothing before the watch
// was started.
void notify_termination_watch(int signal_number) noexcept;

// The first termination signal the watch saw; 0 while none came or the watch was not started.
int termination_watch_signal();

}  // namespace brilvane
