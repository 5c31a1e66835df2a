#pragma once
// Crash logs of unhandled errors: one file "crash_<local time>_<pid>.log" in crash_logs per
// recorded error, and the session state marked as crashed. The terminate handler (errors that
// would end the process) and the thread-body guard (errors that end a worker thread) both lead to
// `_on_crash`. Any thread.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace brilvane {

class OpenFolder;

// What a crash log says about one error.
struct CrashReport {
  std::string type;                // the error's type, demangled
  std::string message;             // its what() text; may be empty
  std::vector<std::string> stack;  // frames, outermost call first
  std::vector<CrashReport> causes; // errors this one was raised while handling, first one first
};

// The report of the exception being handled (call inside a catch block; with none active, a report
// of type "std::terminate"). The stack is the one where the report is taken.
CrashReport report_current_exception();

// The crash log text: the causes' reports first, then "Traceback (most recent call last):", the
// frames, and "<type>: <message>".
std::string crash_report_text(const CrashReport& report);

// How many crash logs of each kind ("crash_native_…" of each run, "crash_…" of each recorded
// error) are kept: the newest ones.
inline constexpr size_t CRASH_LOGS_KEPT = 10;

// Deletes all but the newest CRASH_LOGS_KEPT - `to_come` native crash logs and all but the newest
// CRASH_LOGS_KEPT error crash logs in `folder`, held open (a run about to arm its native log
// passes 1). Failures are passed over.
void remove_old_crash_logs(const OpenFolder& folder, size_t to_come);

// Writes one crash log and returns its path. A name that exists already gets a "_2", "_3", …
// suffix, so no earlier report is lost. Every failure is thrown.
std::filesystem::path _write_crash_log(const CrashReport& report);

// Writes the crash log (a failure leaves crash_file empty) and marks the session as crashed with
// that file and the message (a failure is ignored). Never throws.
void _on_crash(const CrashReport& report);

// The same for an error that ended the named worker thread. Never throws.
void _on_thread_crash(const CrashReport& report, const std::string& thread_name);

// Installs the terminate handler that runs `_on_crash` and then the handler it replaced.
void _install_crash_hooks();

// Runs a worker thread's body so that no exception leaves it: an escaping error is recorded with
// `_on_thread_crash` and the thread ends; the rest of the process carries on.
void run_thread_body(const std::string& thread_name, const std::function<void()>& body) noexcept;

}  // namespace brilvane
