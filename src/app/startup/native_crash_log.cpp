/*
 * Keeps a log file open for the run, into which a fatal signal writes its name and a backtrace.
 * _install_native_crash_log prepares whatever needs allocation or loading, arms the handlers and
 * then publishes the descriptor in log_fd, the only shared variable the handler reads.
 * _close_native_crash_log restores the earlier handlers before it takes the descriptor back, adds
 * a last line and closes the file.
 */
#include "app/startup/native_crash_log.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <vector>

#include "app/startup/crash_logs.h"
#include "app/startup/session_files.h"
#include "app/startup/session_state.h"
#include "platform/owned_files.h"

namespace brilvane {
namespace {

constexpr std::array<int, 5> FATAL_SIGNALS{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::atomic<int> log_fd{-1};
bool handler_enabled = false;
std::array<struct sigaction, FATAL_SIGNALS.size()> previous_actions{};
// Kept for the life of the process, since the kernel goes on using this memory as the signal stack
// after enable_fault_handler returns.
std::vector<char> alternate_stack;
std::string armed_path;

// write may take only part: with 4 of 10 bytes written, the loop goes on with the other 6. An
// error or 0 gives up silently, as the handler has nowhere to report it.
void write_all(int fd, const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, text, size);
    if (written <= 0) return;
    text += written;
    size -= static_cast<std::size_t>(written);
  }
}

void write_text(int fd, const char* text) { write_all(fd, text, std::strlen(text)); }

void write_number(int fd, long value) {
  char digits[24];
  // Digits are filled in from the right end, as the handler must not use allocating formatting:
  // -42 stores 2, 4 and then the sign. Subtracting from 0UL also works for the lowest long, whose
  // negation would overflow, and stopping at index 1 leaves room for the sign.
  int at = sizeof digits;
  const bool negative = value < 0;
  unsigned long rest = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    digits[--at] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest && at > 1);
  if (negative) digits[--at] = '-';
  write_all(fd, digits + at, sizeof digits - at);
}

const char* fault_name(int signal_number) {
  switch (signal_number) {
    case SIGSEGV: return "Segmentation fault";
    case SIGBUS: return "Bus error";
    case SIGFPE: return "Floating-point exception";
    case SIGILL: return "Illegal instruction";
    case SIGABRT: return "Aborted";
    default: return "Fatal signal";
  }
}

// Only async-signal-safe calls (backtrace is loaded before the handler is armed).
void on_fatal_signal(int signal_number) {
  const int fd = log_fd.load();
  if (fd >= 0) {
    write_text(fd, "Fatal signal ");
    write_number(fd, signal_number);
    write_text(fd, ": ");
    write_text(fd, fault_name(signal_number));
    write_text(fd, "\n\nThread ");
    write_number(fd, static_cast<long>(::gettid()));
    write_text(fd, " (most recent call first):\n");
    void* frames[128];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, 128), fd);
    write_text(fd, "\n");
  }
  // SA_RESETHAND restored the default action: raising again ends the process the usual way.
  ::raise(signal_number);
}

bool enable_fault_handler() {
  // Allocated once and reused when the log is armed again. A separate stack lets the calling
  // thread still report an overflow of its own.
  if (alternate_stack.empty()) alternate_stack.resize(static_cast<std::size_t>(SIGSTKSZ) * 4);
  stack_t stack{};
  stack.ss_sp = alternate_stack.data();
  stack.ss_size = alternate_stack.size();
  if (::sigaltstack(&stack, nullptr) != 0) return false;
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  // SA_NODEFER leaves the signal unblocked inside the handler, so the raise at its end acts there
  // and then; SA_RESETHAND keeps that raise from entering the handler again.
  action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < FATAL_SIGNALS.size(); ++i)
    ::sigaction(FATAL_SIGNALS[i], &action, &previous_actions[i]);
  handler_enabled = true;
  return true;
}

void disable_fault_handler() {
  // Without this check, closing a log that was never armed would install the zero-filled
  // previous_actions, the default action, over whatever handlers are in place.
  if (!handler_enabled) return;
  for (std::size_t i = 0; i < FATAL_SIGNALS.size(); ++i)
    ::sigaction(FATAL_SIGNALS[i], &previous_actions[i], nullptr);
  handler_enabled = false;
}

std::string stamped_line(const char* what) { return '[' + local_iso_time() + "] " + what + '\n'; }

}  // namespace

std::string _install_native_crash_log(std::string* failure) {
  const auto folder = _crash_log_dir();
  // Returns the empty path so that callers can write `return fail(...)`; the message is filled in
  // only when the caller passed a string for it.
  const auto fail = [&](int error) {
    if (failure) {
      *failure = "[crash log] cannot write in " + folder.string() + " (" +
                 std::error_code(error, std::generic_category()).message() + "): this run keeps no crash log";
    }
    return std::string();
  };
  try {
    // Already armed: the running log stays as it is, and the empty result comes without a failure
    // message.
    if (log_fd.load() >= 0) return {};
    std::error_code folder_error;
    create_owned_directories(folder, folder_error);
    if (folder_error) return fail(folder_error.value());
    // Pruned and created only in the folder as it was reached here.
    const OpenFolder opened(folder);
    if (!opened.is_open()) return fail(opened.error());
    remove_old_crash_logs(opened, 1);
    const auto path = unused_file_path(
        folder, "crash_native_" + local_file_stamp() + "_" + std::to_string(::getpid()), ".log");
    const int fd = opened.create_file(path.filename().string(), O_WRONLY | O_APPEND, 0600);
    if (fd < 0) return fail(errno);
    const std::string armed = stamped_line("native crash log armed");
    write_all(fd, armed.data(), armed.size());
    void* warm_up[1];
    ::backtrace(warm_up, 1);  // loads the unwinder now, not inside the signal handler
    if (!enable_fault_handler()) {
      ::close(fd);
      // log_fd is still -1 here, so a later call can try again.
      return {};
    }
    // Published only after arming: a signal that comes in between finds -1, writes no report and
    // still ends the process.
    log_fd.store(fd);
    armed_path = std::filesystem::canonical(path).string();
    // An error in recording the path is dropped, because the log itself is armed and stays useful.
    try {
      record_native_crash_file(path.string());
    } catch (...) {
    }
    return path.string();
  } catch (...) {
    return {};
  }
}

void _close_native_crash_log() {
  disable_fault_handler();
  // The exchange makes a second call, or one without an armed log, return at the next line.
  const int fd = log_fd.exchange(-1);
  if (fd < 0) return;
  armed_path.clear();
  const std::string line = stamped_line("clean shutdown");
  write_all(fd, line.data(), line.size());
  ::close(fd);
}

std::string armed_native_crash_log_path() { return armed_path; }

}  // namespace brilvane
