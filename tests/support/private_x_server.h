#pragma once
// An X server (Xvfb) of a test's own, on a display number it picks itself, so that what the test
// does to it (a window manager taking it over, windows shown on it) never disturbs the tests that
// share the test script's X server. Ended by its process id.
#include <sys/types.h>

#include <string>
#include <vector>

namespace brilvane::testing {

class PrivateXServer {
 public:
  // Starts the server with one screen of `width` x `height` and waits (at most 20 s) until it
  // accepts clients; with `authority`, an authority file whose cookies it then asks of each.
  PrivateXServer(int width, int height, const std::string& authority = "");
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // "Xvfb is not installed" or "" when it is.
  static std::string missing_program();

  // Why the server is not there, or "" when it is.
  const std::string& unavailable() const { return unavailable_; }
  // The X display name, ":<number>".
  const std::string& display() const { return display_; }

 private:
  std::string unavailable_;
  std::string display_;
  pid_t pid_ = 0;
};

// Writes an authority file at `file` holding one cookie, of the bytes `cookie`, for every display
// of every host (as `xauth add` writes one); false where it cannot be written.
bool write_x_authority(const std::string& file, const std::string& cookie);

// Starts `program` with its output discarded; 0 when it could not start.
pid_t spawn_quiet(const std::string& program, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& extra_env);

// Asks the process to end (SIGTERM), kills it after 3 s, reaps it and sets `pid` to 0.
void end_process(pid_t& pid);

}  // namespace brilvane::testing
