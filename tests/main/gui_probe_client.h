#pragma once
// The test side of the window's test hook (tests/tools/gui_probe.h): commands go into the FIFO the
// program was started with (BRILVANE_GUI_PROBE), one per line, and each answer is the next line
// of "<fifo>.out".
#include <sys/stat.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "support/eventually.h"

namespace brilvane::test {

class GuiProbeClient {
 public:
  // Makes the FIFO; `made()` says whether that worked. The program opens it once started.
  explicit GuiProbeClient(std::string fifo) : fifo_(std::move(fifo)), made_(::mkfifo(fifo_.c_str(), 0600) == 0) {}

  bool made() const { return made_; }
  const std::string& fifo() const { return fifo_; }

  // Runs `command` and returns its answer ("" when none came within a minute).
  std::string ask(const std::string& command) {
    if (!commands_.is_open()) commands_.open(fifo_);
    commands_ << command << std::endl;
    std::string answer;
    eventually(
        [&] {
          std::ifstream answers(fifo_ + ".out");
          int line_number = 0;
          for (std::string line; std::getline(answers, line); ++line_number)
            if (line_number == answered_) answer = line;
          return !answer.empty();
        },
        std::chrono::seconds(60), std::chrono::milliseconds(20));
    if (!answer.empty()) ++answered_;
    return answer;
  }

  // The bytes the program's allocator holds in use (the probe's "heap"), or none without an answer.
  std::optional<uint64_t> heap_in_use() {
    const std::string answer = ask("heap");
    constexpr std::string_view KEY = "heap in_use=";
    uint64_t bytes = 0;
    if (!answer.starts_with(KEY)) return std::nullopt;
    const auto [end, error] = std::from_chars(answer.data() + KEY.size(), answer.data() + answer.size(), bytes);
    if (error != std::errc() || end != answer.data() + answer.size()) return std::nullopt;
    return bytes;
  }

  // The largest GUI gap an action's answer reports, or -1 when the action failed.
  double gap_of(const std::string& command) {
    const std::string answer = ask(command);
    const size_t at = answer.find(" gap_ms=");
    return answer.starts_with(command + " ") && at != std::string::npos ? std::stod(answer.substr(at + 8)) : -1.0;
  }

 private:
  std::string fifo_;
  bool made_;
  std::ofstream commands_;
  int answered_ = 0;  // answer lines read so far
};

}  // namespace brilvane::test
