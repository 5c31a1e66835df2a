#pragma once
// Facts about the running process and the system that a feedback record carries: process id,
// executable, thread count, time zone, locale and encodings, operating system and processor count,
// and the compiler and library the program was built with. Read afresh at every call; a fact that
// cannot be read comes back empty (or none). Any thread.
#include <optional>
#include <string>

namespace brilvane {

struct SystemFacts {
  long pid = 0;
  std::string executable;  // full path of the running program; "" when unknown
  int thread_count = 0;    // threads of this process, all of them
  std::string timezone_name;  // the local zone's abbreviation in effect now ("CET", "CEST", "UTC")
  std::string locale_name;    // the character-type locale ("en_US.UTF-8", "C")
  std::string preferred_encoding;  // that locale's codeset ("UTF-8", "ANSI_X3.4-1968")
  std::string filesystem_encoding;  // the encoding of file names the program passes to the system
  std::string os_system;   // uname: "Linux"
  std::string os_release;  // kernel release
  std::string os_version;  // kernel build version
  std::string os_machine;  // "x86_64"
  std::optional<int> cpu_logical_count;
  std::string runtime_version;  // the compiler and language standard the program was built with
  std::string runtime_impl;     // the C++ standard library's name
};

SystemFacts read_system_facts();

}  // namespace brilvane
