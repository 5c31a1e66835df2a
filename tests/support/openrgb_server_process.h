#pragma once
// The project's OpenRGB test server (tests/tools/openrgb_server_program.cpp) as real processes: a
// user's own server, started by the test on a loopback port, and the server program as the
// settings name it (a link under OpenRGB's own name, which alone the program starts), so a test
// sees which servers the program starts and which it ends.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace brilvane::testing {

// The test server program as the settings name it, "openrgb" in a folder of its own: a link to it,
// or, with `own_copy`, a copy that only this test runs, so that a forced restart, which ends every
// process of the program it starts, ends none of another test's running beside it.
class OpenRGBServerProgram {
 public:
  explicit OpenRGBServerProgram(const std::filesystem::path& test_server, bool own_copy = false);
  const std::filesystem::path& path() const { return path_; }
  // The program itself, as a running process's image names it.
  const std::filesystem::path& program() const { return program_; }

 private:
  test::TempFolder folder_;
  std::filesystem::path path_;
  std::filesystem::path program_;
};

// A user's own test server, listening on 127.0.0.1:`port` once the constructor has returned
// (`listening()` says whether it came up). Ended (SIGTERM, then reaped) with the object.
class UsersOpenRGBServer {
 public:
  UsersOpenRGBServer(const std::filesystem::path& test_server, int port);
  ~UsersOpenRGBServer();
  UsersOpenRGBServer(const UsersOpenRGBServer&) = delete;
  UsersOpenRGBServer& operator=(const UsersOpenRGBServer&) = delete;

  pid_t pid() const { return pid_; }
  bool listening() const { return listening_; }
  // True while the process runs (it has neither ended nor been ended).
  bool running();

 private:
  pid_t pid_ = 0;
  bool listening_ = false;
  bool ended_ = false;
};

// The processes whose parent is `parent` and whose image is `program` (links resolved).
std::vector<pid_t> children_running(pid_t parent, const std::filesystem::path& program);

// Ends `pid` (SIGKILL) and reaps it when it is a child of this process.
void end_and_reap(pid_t pid);

}  // namespace brilvane::testing
