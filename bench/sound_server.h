#pragma once
// A PulseAudio server of a benchmark's own, with one null sink (the only sink, so the default one),
// its socket in a runtime folder the benchmark gives it: the program under measurement opens its
// music-mode stream there, and nothing of the machine's own sound set-up is touched. The server is
// ended by its process id when the object goes.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "main/program_run.h"
#include "support/eventually.h"

namespace brilvane::test {

inline constexpr const char* PULSEAUDIO = "/usr/bin/pulseaudio";
inline constexpr const char* PACTL = "/usr/bin/pactl";

class SoundServer {
 public:
  // Starts the server on `runtime` (a folder of mode 700) with `home` as its home, and waits up to
  // 20 s for its socket.
  SoundServer(const std::filesystem::path& runtime, const std::filesystem::path& home)
      : runtime_(runtime), home_(home) {
    if (!std::filesystem::exists(PULSEAUDIO) || !std::filesystem::exists(PACTL)) {
      problem_ = "PulseAudio is not installed (scripts/setup.sh installs it)";
      return;
    }
    server_ = std::make_unique<RunningProgram>(
        std::vector<std::string>{"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                                 "-L", "module-null-sink sink_name=bench_sink", "-L", "module-native-protocol-unix"},
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime.string(), "HOME=" + home.string()}, PULSEAUDIO);
    // The sink is loaded before the socket: once clients can connect, it is there.
    const auto socket_made = [this] { return std::filesystem::exists(runtime_ / "pulse" / "native"); };
    if (!eventually(socket_made, std::chrono::seconds(20))) problem_ = "the PulseAudio server did not come up";
  }
  ~SoundServer() {
    if (!server_) return;
    server_->send_signal(SIGTERM);
    server_->wait(std::chrono::seconds(10));
  }
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // Why the server is not there, or "" when it is.
  const std::string& problem() const { return problem_; }
  // The address a client is given as PULSE_SERVER.
  std::string address() const { return "unix:" + (runtime_ / "pulse" / "native").string(); }

  // The record streams open on the server now (a program's music-mode stream is one), or -1 when
  // the server could not be asked.
  int record_streams() const {
    const std::vector<std::string> env{"PULSE_SERVER=" + address(), "HOME=" + home_.string()};
    const ProgramRun run =
        RunningProgram({"list", "short", "source-outputs"}, env, PACTL).wait(std::chrono::seconds(10));
    if (run.exit_code != 0) return -1;
    std::istringstream lines(run.out);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) ++count;
    return count;
  }

 private:
  std::filesystem::path runtime_;
  std::filesystem::path home_;
  std::unique_ptr<RunningProgram> server_;
  std::string problem_;
};

}  // namespace brilvane::test
