// The bounded line queue between worker threads and the GUI thread.
#include "utils/line_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace brilvane {
namespace {

TEST(LineQueue, AFullQueueDropsItsOldestLines) {
  LineQueue queue(200);
  for (int i = 1; i <= 250; ++i) queue.append("line " + std::to_string(i));
  EXPECT_EQ(queue.size(), 200u);
  for (int i = 51; i <= 250; ++i) EXPECT_EQ(queue.take(), "line " + std::to_string(i));
  EXPECT_EQ(queue.take(), std::nullopt);
  queue.append("");  // empty lines are queued too
  EXPECT_EQ(queue.take(), "");
  LineQueue smallest(0);  // holds one line
  smallest.append("first");
  smallest.append("second");
  EXPECT_EQ(smallest.size(), 1u);
  EXPECT_EQ(smallest.take(), "second");
}

TEST(LineQueue, ManyWritersAndOneReader) {
  LineQueue queue(100000);
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w)
    writers.emplace_back([&queue, w] {
      for (int i = 0; i < 1000; ++i) queue.append(std::to_string(w) + ":" + std::to_string(i));
    });
  std::vector<int> next(4, 0);
  size_t taken = 0;
  while (taken < 4000) {
    const std::optional<std::string> line = queue.take();
    if (!line) {
      std::this_thread::yield();
      continue;
    }
    const int writer = std::stoi(line->substr(0, 1));
    EXPECT_EQ(std::stoi(line->substr(2)), next[writer]++);  // each writer's lines in its order
    ++taken;
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(queue.size(), 0u);
}

}  // namespace
}  // namespace brilvane
