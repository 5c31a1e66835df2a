#pragma once
// Plays a sine tone into a PulseAudio sink with `pacat` (started without a shell) for the live
// audio tests, and stops it when the player goes out of scope.
#include <sys/types.h>

#include <string>

namespace brilvane::testing {

class TonePlayer {
 public:
  // Writes `seconds` of a mono float tone to a file in `folder` and starts playing it into `sink`.
  TonePlayer(const std::string& sink, double frequency_hz, double seconds, const std::string& folder);
  ~TonePlayer();
  TonePlayer(const TonePlayer&) = delete;
  TonePlayer& operator=(const TonePlayer&) = delete;

  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  std::string file_;
};

// The sound server the test script started, or empty when the tests run without one.
std::string test_sink();

}  // namespace brilvane::testing
