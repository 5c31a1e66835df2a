/*
 * Records errors that nothing else caught: the active exception becomes a report with its stack
 * and nested causes, the report becomes a log file, and the session is marked as crashed. The
 * terminate handler and the thread guard take the report while the exception is still active, then
 * hand it to the same recording step. The only state held here is the terminate handler that was
 * replaced, which runs after the recording.
 */
#include "app/startup/crash_logs.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#include "app/startup/session_files.h"
#include "app/startup/session_state.h"
#include "platform/owned_files.h"
#include "utils/atomic_file.h"
#include "utils/run_files.h"

namespace brilvane {
namespace {

std::terminate_handler previous_terminate = nullptr;

// The demangler allocates its result with malloc, hence std::free as the deleter. A name it cannot
// decode is returned as it came.
std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                  std::free);
  return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

// "module(symbol+offset) [address]" with the symbol demangled where it can be.
std::string readable_frame(const std::string& frame) {
  const auto open = frame.find('(');
  const auto plus = frame.find('+', open);
  // A frame without a symbol, such as "prog(+0x1a) [0x4011]", has the plus right after the bracket
  // and is left alone; "prog(_Z3foov+0x1a)" becomes "prog(foo()+0x1a)".
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return frame;
  const std::string symbol = frame.substr(open + 1, plus - open - 1);
  return frame.substr(0, open + 1) + demangle(symbol.c_str()) + frame.substr(plus);
}

std::vector<std::string> current_stack(int skip) {
  void* addresses[128];
  const int count = ::backtrace(addresses, 128);
  std::vector<std::string> frames;
  std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(addresses, count), std::free);
  if (!symbols) return frames;
  // backtrace lists the innermost call first, so walking down puts the outermost first and leaves
  // out the `skip` innermost: with 5 frames and a skip of 2, entries 4, 3 and 2 are kept. In a
  // stack deeper than 128 calls the outermost ones are missing.
  for (int i = count - 1; i >= skip; --i) frames.push_back(readable_frame(symbols.get()[i]));
  return frames;
}

CrashReport report_of(const std::exception_ptr& error, std::vector<std::string> stack) {
  CrashReport report;
  report.stack = std::move(stack);
  try {
    // An exception_ptr cannot be inspected directly; throwing it again lets the handlers below see
    // its dynamic type.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    report.type = demangle(typeid(e).name());
    report.message = e.what();
    if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e);
        nested && nested->nested_ptr()) {
      // Nested causes are flattened, deepest first: if A wraps B and B wraps C, A's list becomes
      // C, B. Each cause's own list is emptied, because crash_report_text recurses and would
      // otherwise print C twice. Causes carry no stack.
      CrashReport cause = report_of(nested->nested_ptr(), {});
      report.causes = std::move(cause.causes);
      cause.causes.clear();
      report.causes.push_back(std::move(cause));
    }
  } catch (...) {
    // Something thrown that is no std::exception has no what(), so only its type is told: `throw
    // 5` gives "int".
    const std::type_info* type = abi::__cxa_current_exception_type();
    report.type = type ? demangle(type->name()) : "unknown";
  }
  return report;
}

// Recording comes first because the previous handler is not expected to return. The abort covers
// the case where there is none, or it does return.
void on_terminate() {
  _on_crash(report_current_exception());
  if (previous_terminate) previous_terminate();
  std::abort();
}

}  // namespace

CrashReport report_current_exception() {
  // Skips the two innermost frames, meant to be those of current_stack and this function.
  std::vector<std::string> stack = current_stack(2);
  const std::exception_ptr error = std::current_exception();
  if (!error) {
    CrashReport report;
    report.type = "std::terminate";
    report.message = "terminate called without an active exception";
    report.stack = std::move(stack);
    return report;
  }
  return report_of(error, std::move(stack));
}

std::string crash_report_text(const CrashReport& report) {
  std::string text;
  for (const auto& cause : report.causes) {
    text += crash_report_text(cause);
    text += "\nDuring handling of the above exception, another exception occurred:\n\n";
  }
  text += "Traceback (most recent call last):\n";
  for (const auto& frame : report.stack) text += "  " + frame + "\n";
  text += report.type;
  if (!report.message.empty()) text += ": " + report.message;
  text += "\n";
  return text;
}

void remove_old_crash_logs(const OpenFolder& folder, size_t to_come) {
  // The names carry the local start stamp, so they sort oldest first within each kind.
  const auto log_named = [](bool native) {
    return [native](const std::string& name) -> std::optional<std::string> {
      // Native names start with "crash_" as well, so the last test is what keeps the two kinds
      // apart, each with its own quota.
      if (!name.starts_with("crash_") || !name.ends_with(".log") || name.starts_with("crash_native_") != native)
        return std::nullopt;
      return name;
    };
  };
  // The min keeps the unsigned subtraction from wrapping: 1 to come leaves 9, and 15 to come
  // leaves 0.
  remove_older_run_files(folder, log_named(true), CRASH_LOGS_KEPT - std::min(to_come, CRASH_LOGS_KEPT));
  remove_older_run_files(folder, log_named(false), CRASH_LOGS_KEPT);
}

std::filesystem::path _write_crash_log(const CrashReport& report) {
  const auto folder = _crash_log_dir();
  create_owned_directories(folder);
  const auto path = unused_file_path(
      folder, "crash_" + local_file_stamp() + "_" + std::to_string(::getpid()), ".log");
  write_file_atomically(path, crash_report_text(report));
  return path;
}

void _on_crash(const CrashReport& report) {
  try {
    SessionMark mark{.clean_exit = false, .crashed = true, .error = report.message};
    // The log has its own guard so that a full disk, say, does not keep the session from being
    // marked. It is written before the marking because the mark names the file.
    try {
      mark.crash_file = _write_crash_log(report).string();
    } catch (...) {
    }
    _mark_session_state(mark);
  } catch (...) {
  }
}

void _on_thread_crash(const CrashReport& report, const std::string& thread_name) {
  CrashReport named = report;
  named.stack.insert(named.stack.begin(), "thread \"" + thread_name + "\"");
  _on_crash(named);
}

void _install_crash_hooks() {
  const std::terminate_handler replaced = std::set_terminate(on_terminate);
  // On a second installation set_terminate returns on_terminate itself; storing that would make
  // the handler call itself without end.
  if (replaced != on_terminate) previous_terminate = replaced;
}

void run_thread_body(const std::string& thread_name, const std::function<void()>& body) noexcept {
  try {
    body();
  } catch (...) {
    // The report is taken inside the catch block, where the exception is still active. By then the
    // stack is unwound to this guard, so the frames do not show where the error was thrown.
    _on_thread_crash(report_current_exception(), thread_name);
  }
}

}  // namespace brilvane
