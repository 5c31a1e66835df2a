/*
 * Plays a sine tone to a chosen audio sink for as long as the object lives. The constructor writes
 * the samples to a raw file and starts pacat on it; the destructor stops the player and deletes
 * the file.
 */
#include "support/tone_player.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <vector>

extern char** environ;

namespace brilvane::testing {
namespace {

constexpr int TONE_RATE = 48000;

}  // namespace

TonePlayer::TonePlayer(const std::string& sink, double frequency_hz, double seconds, const std::string& folder)
    : file_(folder + "/brilvane-tone-" + std::to_string(getpid()) + ".raw") {
  // Fractions of a frame are dropped; 0.5 s gives 24000 frames.
  const auto frames = static_cast<size_t>(seconds * TONE_RATE);
  std::vector<float> samples(frames);
  for (size_t n = 0; n < frames; ++n) {
    samples[n] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * frequency_hz * n / TONE_RATE));
  }
  // The temporary stream closes at the end of this statement, so the samples are flushed before
  // pacat starts.
  std::ofstream(file_, std::ios::binary)
      .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
  const std::string device = "--device=" + sink;
  std::vector<std::string> args{"pacat", "--playback", "--raw", device, "--format=float32le",
                                "--rate=" + std::to_string(TONE_RATE), "--channels=1", file_};
  std::vector<char*> argv;
  // These pointers refer into args, which must stay unchanged until the spawn.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  if (posix_spawnp(&pid_, "pacat", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
}

TonePlayer::~TonePlayer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // Reaps the child, so no zombie remains and the player has ended before its file is removed.
    waitpid(pid_, &status, 0);
  }
  std::remove(file_.c_str());
}

std::string test_sink() {
  const char* sink = std::getenv("BRILVANE_TEST_SINK");
  return sink != nullptr ? sink : "";
}

}  // namespace brilvane::testing
