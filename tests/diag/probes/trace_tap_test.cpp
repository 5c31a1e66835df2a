// Lending the trace receiver to collections: line caps, giving the receiver back, overlapping
// collections, and lines emitted from other threads meanwhile.
#include "diag/probes/trace_tap.h"
#include "support/heap_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brilvane {
namespace {

// A stand-in for the debug console's line sink.
struct ConsoleSink {
  // Guards the lines, because several emitting threads can call the sink at once.
  test::HeapMutex<> mutex;
  std::vector<std::string> lines;
  void install(TraceReceiver& receiver) {
    // The installed function keeps a bare pointer to this sink, so the sink must neither move nor
    // go away while lines can still reach it.
    receiver = [this](const std::string& line) {
      std::lock_guard lock(mutex);
      lines.push_back(line);
    };
  }
};

void emit_line(const TraceReceiver& receiver, const std::string& line) {
  // Fetching once makes the check and the call concern the same function, even if a collection
  // swaps the receiver in between. The call may therefore reach a function that is no longer
  // installed.
  if (const auto f = receiver.get()) (*f)(line);
}

TEST(TraceTap, KeepsTheFirstLinesUpToTheCapAndGivesTheReceiverBack) {
  TraceReceiver receiver;
  ConsoleSink console;
  console.install(receiver);
  TraceTap tap(receiver);

  TraceTap::Borrow borrow = tap.borrow(3);
  for (int i = 0; i < 5; ++i) emit_line(receiver, "line " + std::to_string(i));
  // Five lines are emitted against a cap of 3; the first three are kept and the later ones
  // dropped, not the other way round.
  EXPECT_EQ(borrow.finish(), (std::vector<std::string>{"line 0", "line 1", "line 2"}));
  EXPECT_TRUE(console.lines.empty()) << "the console sees no lines during a collection";

  emit_line(receiver, "after");
  EXPECT_EQ(console.lines, std::vector<std::string>{"after"}) << "the saved receiver is back";
}

TEST(TraceTap, ACapOfZeroKeepsNothingAndNoReceiverIsPutBackAsNone) {
  TraceReceiver receiver;
  TraceTap tap(receiver);
  {
    TraceTap::Borrow borrow = tap.borrow(0);
    // Borrowing installs a receiver even with a cap of zero and none there before, so the line
    // below is taken and discarded.
    EXPECT_TRUE(static_cast<bool>(receiver));
    emit_line(receiver, "dropped");
    EXPECT_TRUE(borrow.finish().empty());
  }
  EXPECT_FALSE(static_cast<bool>(receiver));
}

TEST(TraceTap, LinesAfterTheEndOfACollectionAreDropped) {
  TraceReceiver receiver;
  TraceTap tap(receiver);
  TraceTap::Borrow borrow = tap.borrow(10);
  // Holding the function keeps it callable after the collection ends, as for a thread caught
  // between fetching and calling.
  const auto held = receiver.get();  // an emitting thread that fetched the receiver just before
  emit_line(receiver, "in time");
  const std::vector<std::string> lines = borrow.finish();
  (*held)("late");
  EXPECT_EQ(lines, std::vector<std::string>{"in time"});
}

TEST(TraceTap, OverlappingCollectionsPutBackTheFirstReceiverWhicheverEndsFirst) {
  for (const bool first_ends_first : {true, false}) {
    TraceReceiver receiver;
    ConsoleSink console;
    console.install(receiver);
    TraceTap tap(receiver);

    TraceTap::Borrow first = tap.borrow(10);
    emit_line(receiver, "a");
    // The receiver now belongs to the first collection. The tap must still remember the console's
    // function as the one to put back, and "b" must reach both collections.
    TraceTap::Borrow second = tap.borrow(10);
    emit_line(receiver, "b");
    std::vector<std::string> first_lines, second_lines;
    if (first_ends_first) {
      first_lines = first.finish();
      emit_line(receiver, "c");
      second_lines = second.finish();
    } else {
      second_lines = second.finish();
      // One collection is still open here, so "c" goes to that one and not to the console,
      // whichever ended before.
      emit_line(receiver, "c");
      first_lines = first.finish();
    }
    emit_line(receiver, "console");
    // Just the line emitted after both ended arrives, which shows that ending the first of the two
    // did not restore the console early.
    EXPECT_EQ(console.lines, std::vector<std::string>{"console"}) << first_ends_first;
    using Lines = std::vector<std::string>;
    EXPECT_EQ(first_lines, (first_ends_first ? Lines{"a", "b"} : Lines{"a", "b", "c"}));
    EXPECT_EQ(second_lines, (first_ends_first ? Lines{"b", "c"} : Lines{"b"}));
  }
}

TEST(TraceTap, CollectsFromEmittingThreadsWhileCollectionsComeAndGo) {
  TraceReceiver receiver;
  ConsoleSink console;
  console.install(receiver);
  TraceTap tap(receiver);
  std::atomic<bool> stop{false};
  std::vector<std::thread> emitters;
  for (int t = 0; t < 3; ++t) {
    emitters.emplace_back([&receiver, &stop, t] {
      while (!stop) emit_line(receiver, "[trace:ambient] t=" + std::to_string(t));
    });
  }
  std::vector<std::thread> collectors;
  for (int c = 0; c < 4; ++c) {
    collectors.emplace_back([&tap] {
      for (int round = 0; round < 50; ++round) {
        TraceTap::Borrow borrow = tap.borrow(20);
        const std::vector<std::string> lines = borrow.finish();
        EXPECT_LE(lines.size(), 20u);
      }
    });
  }
  // Collectors are joined while the emitters still run, so all 200 borrows happen under live
  // traffic. The stop flag must then be set before joining the emitters, whose loops end on
  // nothing else.
  for (std::thread& collector : collectors) collector.join();
  stop = true;
  for (std::thread& emitter : emitters) emitter.join();

  // The console receives an unpredictable number of lines between collections, so only the growth
  // by one is checked. The lock is confined to this lambda because the sink takes the same mutex
  // when the next line is emitted; still holding it there would deadlock.
  const size_t before = [&] {
    std::lock_guard lock(console.mutex);
    return console.lines.size();
  }();
  emit_line(receiver, "console again");
  std::lock_guard lock(console.mutex);
  EXPECT_EQ(console.lines.size(), before + 1) << "the console's sink is installed again";
}

}  // namespace
}  // namespace brilvane
