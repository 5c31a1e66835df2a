// The standard-stream capture: what a stream proxy passes on and what it hands to the line queue,
// how inserted text is grouped into writes, and the capture of std::cout and std::cerr (never the
// C stdio the test runner prints with).
#include "utils/stream_capture.h"
#include "support/heap_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>
#include <vector>

namespace brilvane {
namespace {

struct Captured {
  test::HeapMutex<> mutex;
  std::vector<std::string> texts;
  CapturedTextCallback callback() {
    return [this](const std::string& text) {
      std::lock_guard lock(mutex);
      texts.push_back(text);
    };
  }
};

TEST(StreamProxy, ForwardsAndQueuesAsEachWriteDeserves) {
  struct Case {
    std::string written;
    std::string forwarded;
    std::vector<std::string> queued;
  };
  const std::vector<Case> cases = {
      {"word\n", "word\n", {"word"}},
      {"\n", "\n", {}},
      {"", "", {}},
      {"a\r\nb\n", "a\r\nb\n", {"a\r\nb"}},
      {"  \t\n", "  \t\n", {}},
      {"one\n\n\n", "one\n\n\n", {"one"}},
      {"x QFont::setPointSize: Point size <= 0 more\n", "", {}},
      {"Connection attempt failed", "", {}},
      {"could not open pawnio\n", "could not open pawnio\n", {"could not open pawnio"}},  // case matters
  };
  for (const Case& c : cases) {
    std::stringbuf forward;
    Captured captured;
    StreamProxy proxy(&forward, captured.callback());
    proxy.write(c.written);
    EXPECT_EQ(forward.str(), c.forwarded) << c.written;
    EXPECT_EQ(captured.texts, c.queued) << c.written;
  }
}

TEST(StreamProxy, WorksWithoutAStreamToForwardTo) {
  Captured captured;
  StreamProxy proxy(nullptr, captured.callback());
  proxy.write("alone\n");
  proxy.flush();
  EXPECT_EQ(captured.texts, std::vector<std::string>{"alone"});
}

TEST(LineCaptureBuffer, OneLineOfSeveralInsertionsIsOneWrite) {
  std::stringbuf forward;
  Captured captured;
  {
    LineCaptureBuffer buffer(&forward, captured.callback());
    std::ostream out(&buffer);
    out << std::unitbuf;  // flushes after every insertion, as std::cerr does
    out << "[ui] " << "slot" << ": " << 42 << std::endl;
    out << "a\r\nb\n";
    out << "tail without break";
    EXPECT_EQ(captured.texts, (std::vector<std::string>{"[ui] slot: 42", "a\r\nb"}));
    EXPECT_EQ(forward.str(), "[ui] slot: 42\na\r\nb\n");
  }  // the tail is handed on when the buffer ends
  EXPECT_EQ(captured.texts.back(), "tail without break");
  EXPECT_EQ(forward.str(), "[ui] slot: 42\na\r\nb\ntail without break");
}

TEST(LineCaptureBuffer, ACallbackThatWritesToTheSameStreamDoesNotDeadlock) {
  std::stringbuf forward;
  std::unique_ptr<std::ostream> out;
  std::vector<std::string> texts;
  LineCaptureBuffer buffer(&forward, [&](const std::string& text) {
    texts.push_back(text);
    *out << "echo\n";  // goes straight to the real stream
  });
  out = std::make_unique<std::ostream>(&buffer);
  *out << "first\n";
  EXPECT_EQ(texts, std::vector<std::string>{"first"});
  EXPECT_EQ(forward.str(), "first\necho\n");
}

TEST(LineCaptureBuffer, LinesFromManyThreadsStayWhole) {
  std::stringbuf forward;
  Captured captured;
  LineCaptureBuffer buffer(&forward, captured.callback());
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&buffer, w] {
      std::ostream out(&buffer);
      // One insertion per line, as a logger writes; insertions of different threads may interleave.
      for (int i = 0; i < 200; ++i) out << "writer " + std::to_string(w) + " line " + std::to_string(i) + "\n";
    });
  }
  for (auto& writer : writers) writer.join();
  std::lock_guard lock(captured.mutex);
  // Each line arrives whole, though lines of different writers may share one write.
  size_t lines = 0;
  for (const std::string& text : captured.texts) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line); ++lines) EXPECT_EQ(line.rfind("writer ", 0), 0u) << line;
  }
  EXPECT_EQ(lines, 800u);
}

TEST(StandardStreamCapture, CapturesCoutAndCerrUntilRestored) {
  Captured captured;
  {
    StandardStreamCapture capture(captured.callback());
    capture.install();
    capture.install();  // once only
    EXPECT_TRUE(capture.installed());
    std::cerr << "to stderr" << std::endl;
    std::cout << "to stdout" << std::endl;
    std::cerr << "Could not open PawnIO driver" << std::endl;
    capture.restore();
    capture.restore();  // nothing more to give back
    EXPECT_FALSE(capture.installed());
    std::cerr << "after restore" << std::endl;
  }
  EXPECT_EQ(captured.texts, (std::vector<std::string>{"to stderr", "to stdout"}));
}

// The streams' buffers are set once, before the writers start; installing and restoring the
// capture while other threads write never changes them (changing them then is a data race).
TEST(StandardStreamCapture, InstallAndRestoreLeaveTheStreamsBuffersAlone) {
  install_standard_stream_tap();
  std::streambuf* const cerr_tap = std::cerr.rdbuf();
  std::streambuf* const cout_tap = std::cout.rdbuf();
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int w = 0; w < 2; ++w)
    writers.emplace_back([&stop, w] {
      while (!stop) (w == 0 ? std::cerr : std::cout) << "" << std::flush;
    });
  Captured captured;
  for (int round = 0; round < 50; ++round) {
    StandardStreamCapture capture(captured.callback());
    capture.install();
    std::cerr << "round " << round << std::endl;
    capture.restore();
    EXPECT_EQ(std::cerr.rdbuf(), cerr_tap);
    EXPECT_EQ(std::cout.rdbuf(), cout_tap);
  }
  stop = true;
  for (auto& writer : writers) writer.join();
  std::lock_guard lock(captured.mutex);
  ASSERT_EQ(captured.texts.size(), 50u);
  EXPECT_EQ(captured.texts.back(), "round 49");
}

}  // namespace
}  // namespace brilvane
