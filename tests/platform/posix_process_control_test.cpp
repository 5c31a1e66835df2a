/*
 * Runs real system programs as children to check starting, listing, ending and a failed start.
 * Children change state in their own time, so the tests poll with a limit.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/process_control.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;

// Gives up with false after 500 tries 10 ms apart, about 5 seconds, so a stuck child fails the
// test instead of hanging it.
bool wait_exit(ChildProcess& child) {
  for (int i = 0; i < 500; ++i) {
    if (child.has_exited()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(PosixProcessControl, StartsWithArgumentsAndFolderWithoutAShell) {
  const fs::path folder = fs::temp_directory_path() / ("brilvane-spawn-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  ProcessStartRequest request;
  request.executable = "/usr/bin/touch";
  // A shell would split this at the semicolon and expand the $(...). The name is relative, so
  // finding it whole in the folder also proves the working directory.
  request.arguments = {"made by child; $(not expanded)"};
  request.working_directory = folder;
  request.environment = current_environment();
  auto child = system_process_control().start(request);
  ASSERT_TRUE(wait_exit(*child));
  EXPECT_TRUE(fs::exists(folder / "made by child; $(not expanded)"));
  fs::remove_all(folder);
}

TEST(PosixProcessControl, ListsAndEndsOwnChild) {
  ProcessControl& processes = system_process_control();
  auto child = processes.start({"/bin/sleep", {"30"}, {}, current_environment()});
  bool listed = false;
  for (int i = 0; i < 100 && !listed; ++i) {
    for (const auto& entry : processes.list_processes()) {
      if (entry.pid == child->pid() && entry.command_name == "sleep") {
        listed = true;
        EXPECT_EQ(entry.uid, processes.current_user_id());
        EXPECT_EQ(entry.executable_path, fs::canonical("/bin/sleep")) << "the running image, links resolved";
        EXPECT_EQ(entry.executable_name, "sleep");
      }
    }
    if (!listed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(listed);
  EXPECT_FALSE(child->has_exited());
  // Left alone, sleep runs 30 seconds, far beyond what wait_exit allows, so an exit seen there
  // comes from this call.
  EXPECT_TRUE(processes.end_process(child->pid()));
  EXPECT_TRUE(wait_exit(*child));
}

TEST(PosixProcessControl, MissingProgramThrows) {
  // The failure must come out of start itself, not as a child that exits later.
  EXPECT_THROW(system_process_control().start({"/nonexistent/openrgb", {}, {}, {}}), std::runtime_error);
}

}  // namespace
}  // namespace brilvane
