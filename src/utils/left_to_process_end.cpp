#include "utils/left_to_process_end.h"

#include <atomic>
#include <iostream>
#include <string>

namespace brilvane {
namespace {

std::atomic<int> left_work{0};

}  // namespace

void tell_left_to_process_end(std::string_view what) {
  ++left_work;
  // One insertion: the window's capture of the standard streams sees one line.
  std::cerr << ("[shutdown] " + std::string(what) + " did not return in time; left to the process' end\n")
            << std::flush;
}

void leave_to_process_end(std::thread thread, std::string_view what) {
  if (thread.joinable()) thread.detach();
  tell_left_to_process_end(what);
}

int work_left_to_process_end() { return left_work.load(); }

}  // namespace brilvane
