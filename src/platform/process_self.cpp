/*
 * Asks Linux's /proc about the running process, turning any read failure into an empty result
 * instead of an exception.
 */
#include "platform/process_self.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace brilvane {

std::string current_executable_path() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

std::vector<std::string> current_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  // Read to the end of the stream, because /proc files report no useful size. A failed open leaves
  // this empty.
  const std::string raw{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<std::string> arguments;
  std::string::size_type begin = 0;
  while (begin < raw.size()) {
    const auto end = raw.find('\0', begin);
    const auto stop = end == std::string::npos ? raw.size() : end;
    arguments.emplace_back(raw, begin, stop - begin);
    // Steps over the NUL, so "app\0-v\0" yields "app", then "-v", and ends at 7.
    begin = stop + 1;
  }
  if (!arguments.empty()) arguments.erase(arguments.begin());  // the program name
  return arguments;
}

}  // namespace brilvane
