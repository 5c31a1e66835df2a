/*
 * Gathers one SystemFacts record from the C library, uname, procfs and preprocessor macros.
 * read_system_facts fills the fields one after another, and a lookup that fails leaves its field
 * empty or zero without stopping the rest. The compiler and library texts are settled when the
 * program is built.
 */
#include "utils/system_facts.h"

#include <langinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <clocale>
#include <ctime>
#include <fstream>
#include <string_view>

#include "platform/process_self.h"
#include "platform/process_usage.h"

namespace brilvane {
namespace {

int proc_thread_count() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Threads:")) {
      try {
        // The prefix is eight characters long; stoi itself skips the white space after it, and
        // text without a number ends in the handler as 0.
        return std::stoi(line.substr(8));
      } catch (...) {
        return 0;
      }
    }
  }
  return 0;
}

std::string local_zone_name() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  // localtime_r fills the caller's own struct, so threads share no static result.
  if (!localtime_r(&now, &parts) || !parts.tm_zone) return "";
  return parts.tm_zone;
}

std::string compiler_text() {
#if defined(__clang__)
  std::string text = "clang " __clang_version__;
#elif defined(__GNUC__)
  std::string text = "GCC " __VERSION__;
#else
  std::string text = "C++";
#endif
  // For C++20 the macro is 202002: / 100 gives 2020 and % 100 gives 20.
  return text + ", C++" + std::to_string(__cplusplus / 100 % 100);
}

std::string library_text() {
#if defined(_LIBCPP_VERSION)
  return "libc++";
#elif defined(__GLIBCXX__)
  return "libstdc++";
#else
  return "C++ standard library";
#endif
}

}  // namespace

SystemFacts read_system_facts() {
  SystemFacts facts;
  facts.pid = static_cast<long>(::getpid());
  facts.executable = current_executable_path();
  facts.thread_count = proc_thread_count();
  facts.timezone_name = local_zone_name();
  // A null locale argument queries the setting without changing it.
  const char* locale = std::setlocale(LC_CTYPE, nullptr);
  facts.locale_name = locale ? locale : "";
  const char* codeset = nl_langinfo(CODESET);
  facts.preferred_encoding = codeset ? codeset : "";
  // File names are passed to the system as the UTF-8 bytes of their text.
  facts.filesystem_encoding = "utf-8";
  utsname names{};
  if (::uname(&names) == 0) {
    facts.os_system = names.sysname;
    facts.os_release = names.release;
    facts.os_version = names.version;
    facts.os_machine = names.machine;
  }
  // A count of zero or less leaves the optional empty.
  if (const int processors = logical_processor_count(); processors > 0) facts.cpu_logical_count = processors;
  facts.runtime_version = compiler_text();
  facts.runtime_impl = library_text();
  return facts;
}

}  // namespace brilvane
