// Live trace samples of a real controller, and its override fields set for a test and put back.
#include "diag/probes/live_traces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "diag/probes/trace_values.h"
#include "probe_rig.h"
#include "support/eventually.h"
#include "utils/decimal_round.h"

namespace brilvane {
namespace {

using testing::ProbeRig;

TEST(LiveTraces, AStoppedControllerGivesACompleteEmptySample) {
  ProbeRig rig;
  const Json sample = collect_live_traces(*rig.target, 0.2);
  // The sample keeps the requested 0.2 s even though the wait is longer, so duration_s is not the
  // time that really passed.
  EXPECT_EQ(sample["duration_s"], 0.2) << "recorded as requested, waited 0.5 s";
  EXPECT_EQ(sample["line_count"], 0);
  EXPECT_EQ(sample["lines"], Json::array());
  // Metrics are present with a count of 0 when no line arrived, so readers need not test for
  // missing keys.
  EXPECT_EQ(sample["metrics"]["ambient_total_ms"]["count"], 0);
  EXPECT_FALSE(sample.contains("overrides"));
  EXPECT_FALSE(static_cast<bool>(rig.controller().on_trace)) << "no receiver before, none after";
}

TEST(LiveTraces, ARunningControllerFillsTheSampleAndGetsItsReceiverBack) {
  // Declared before the rig and therefore destroyed after it: the receiver holds a reference to
  // this counter for as long as the controller exists. It is atomic because lines may arrive on
  // another thread.
  std::atomic<int> console_lines{0};
  ProbeRig rig;
  ASSERT_TRUE(rig.routed());
  rig.controller().on_trace = [&console_lines](const std::string&) { ++console_lines; };
  rig.controller().start();
  // The third argument caps the lines kept. Both line_count and the array stop at 3, so line_count
  // is not the number of lines that arrived.
  const Json sample = collect_live_traces(*rig.target, 1.0, 3);
  rig.controller().stop();

  EXPECT_EQ(sample["line_count"], 3) << "more lines than the cap arrive in a second";
  EXPECT_EQ(sample["lines"].size(), 3u);
  const auto f = rig.controller().on_trace.get();
  ASSERT_TRUE(f) << "the console's receiver is back";
  // The controller has stopped by now, so the one line sent by hand below should be the only thing
  // that moves the counter.
  const int before = console_lines;
  (*f)("[trace:x] t=1.000ms");
  EXPECT_EQ(console_lines, before + 1);
}

// The sample counts the sends the strip got while it was collected, as the controller counts them
// and the strip receives them, and each ambient line ends with the controller's count so far.
TEST(LiveTraces, TheSampleCountsTheSendsTheStripGot) {
  ProbeRig rig;
  ASSERT_TRUE(rig.routed());
  AppController& controller = rig.controller();
  controller.start();
  // Waiting for more than 10 frames keeps the start-up out of the comparison; from here on the
  // strip is known to be receiving.
  ASSERT_TRUE(test::eventually([&] { return rig.device->colour_frames() > 10; }, std::chrono::seconds(30)))
      << "the strip gets frames";
  // Both counters are read before the sample starts and again after it ends, so the sample's
  // window lies inside theirs. That is why its own count may be lower than the controller's
  // difference but never higher.
  const int frames_before = rig.device->colour_frames();
  const uint64_t counted_before = controller.ambient_sends();
  const Json sample = collect_live_traces(*rig.target, 1.0);
  const uint64_t counted_after = controller.ambient_sends();
  const int frames_after = rig.device->colour_frames();
  controller.stop();

  // A frame on its way may be counted by one side and not yet by the other, at either end.
  EXPECT_NEAR(static_cast<double>(counted_after - counted_before), frames_after - frames_before, 2.0)
      << "the controller counts what the strip got";
  ASSERT_TRUE(sample.contains("ambient_sends") && sample.contains("ambient_send_span_s")) << sample.dump();
  const uint64_t sends = sample["ambient_sends"].get<uint64_t>();
  const double span_s = sample["ambient_send_span_s"].get<double>();
  EXPECT_LE(sends, counted_after - counted_before);
  EXPECT_GE(span_s, 1.0) << "counted over the whole collection";
  // The rate is divided by the measured span, not by the requested second: 33 sends over 1.1 s
  // would give 30.0, not 33.0.
  EXPECT_EQ(sample["effective_hz"]["ambient_output_hz"], round_decimals(static_cast<double>(sends) / span_s, 2));

  std::vector<double> line_counts;
  for (const std::string& line : sample_lines(sample)) {
    if (line.find("[trace:ambient]") == std::string::npos) continue;
    const std::optional<double> count = diag_line_value(line, "sends");
    ASSERT_TRUE(count) << "every ambient line ends with the count: " << line;
    line_counts.push_back(*count);
  }
  ASSERT_GE(line_counts.size(), 2u) << "an ambient line every 0.25 s";
  // is_sorted alone would accept two equal neighbours; adjacent_find rules those out, so together
  // they demand strictly rising counts.
  EXPECT_TRUE(std::is_sorted(line_counts.begin(), line_counts.end()) &&
              std::adjacent_find(line_counts.begin(), line_counts.end()) == line_counts.end())
      << "each line's count is higher than the one before";
  // Strictly greater, because the count in a line already includes a send made after
  // counted_before was read.
  EXPECT_GT(line_counts.front(), static_cast<double>(counted_before));
  EXPECT_LE(line_counts.back(), static_cast<double>(counted_after));
  // Each line was sent while the sample was collected: the count before its first and after its last.
  EXPECT_GE(static_cast<double>(sends), line_counts.back() - line_counts.front() + 1.0);
}

TEST(LiveTraces, OverridesHoldDuringTheSampleAndAreRestoredAfter) {
  ProbeRig rig;
  ASSERT_TRUE(rig.routed());
  AppController& controller = rig.controller();
  controller.start();
  // Watch the field from another thread while the sample runs.
  std::atomic<bool> seen_disabled{false};
  std::atomic<bool> watching{true};
  std::thread watcher([&] {
    // Looks every 5 ms, about 100 times during the 0.5 s sample, because the override is gone
    // again by the time the collecting call returns.
    while (watching) {
      if (controller._diag_disable_hid_output) seen_disabled = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const Json overrides = {{"_diag_disable_hid_output", true}};
  const Json sample = collect_live_traces_with_overrides(*rig.target, overrides, {.duration_s = 0.5, .warmup_s = 0.0});
  // The watcher must end and be joined before the flags and the controller it reads go away;
  // destroying a std::thread that is still joinable would terminate the program.
  watching = false;
  watcher.join();
  controller.stop();

  EXPECT_TRUE(seen_disabled);
  EXPECT_FALSE(controller._diag_disable_hid_output) << "the saved value is back";
  EXPECT_EQ(sample["overrides"], overrides);
  // Json keeps its keys in insertion order, so the last item shows that the overrides were added
  // after the sample's own keys.
  EXPECT_EQ(std::prev(sample.end()).key(), "overrides") << "the last key";
}

TEST(LiveTraces, AnEmptyOverrideMapStillSamples) {
  ProbeRig rig;
  const Json sample = collect_live_traces_with_overrides(*rig.target, Json::object(), {.duration_s = 0.5});
  // The key is written even for an empty map, which tells this sample from one of plain
  // collect_live_traces, where it is absent.
  EXPECT_EQ(sample["overrides"], Json::object());
}

TEST(LiveTraces, AStoppedTargetEndsTheSampleAndGivesEverythingBack) {
  ProbeRig rig;
  // Stopping before the calls means that neither the 20 s sample nor the 20 s warm-up may be
  // waited out; both calls have to end by throwing.
  rig.target->stop();
  EXPECT_THROW(collect_live_traces(*rig.target, 20.0), DiagRunStopped);
  EXPECT_THROW(collect_live_traces_with_overrides(*rig.target, {{"_diag_disable_hid_output", true}},
                                                  {.duration_s = 20.0, .warmup_s = 20.0, .collect_from_flush = true}),
               DiagRunStopped);
  EXPECT_FALSE(rig.controller()._diag_disable_hid_output) << "the saved value is back";
  EXPECT_FALSE(static_cast<bool>(rig.controller().on_trace)) << "the receiver is given back";
}

TEST(OverrideLeases, AnUnknownNameOrABadCapFailsBeforeAnythingChanges) {
  ProbeRig rig;
  OverrideLeases& leases = rig.target->overrides();
  // The valid name comes first on purpose: if entries were written as they were read, HID output
  // would already be disabled when the unknown name is met.
  EXPECT_THROW(leases.apply({{"_diag_disable_hid_output", true}, {"_diag_nonsense", true}}), std::invalid_argument);
  // The cap has a known name but a text as its value. The mock capture entry ahead of it differs
  // from the rig's start value of true, so a partial apply would show below.
  EXPECT_THROW(leases.apply({{"_diag_mock_capture", false}, {"_diag_ambient_fps_cap", "fast"}}), std::invalid_argument);
  EXPECT_FALSE(rig.controller()._diag_disable_hid_output);
  EXPECT_TRUE(rig.controller()._diag_mock_capture) << "the rig's start value";
  EXPECT_THROW(collect_live_traces_with_overrides(*rig.target, {{"speed", 1}}), std::invalid_argument);
  // Reading is limited to the override fields as well; another name is refused, not looked up.
  EXPECT_THROW(leases.value("running"), std::invalid_argument);
}

TEST(OverrideLeases, ValuesComeBackAfterSuccessAndAfterAThrow) {
  ProbeRig rig;
  AppController& controller = rig.controller();
  OverrideLeases& leases = rig.target->overrides();
  {
    // The lease holds the values for this block only, and its destructor puts back what was there
    // before, with no explicit call.
    OverrideLeases::Lease lease = leases.apply({{"_diag_ambient_fps_cap", 20.0}, {"_diag_mock_capture", false}});
    EXPECT_EQ(controller.ambient_rate_caps->_diag_ambient_fps_cap, 20.0);
    EXPECT_FALSE(controller._diag_mock_capture);
  }
  EXPECT_EQ(controller.ambient_rate_caps->_diag_ambient_fps_cap, 0.0);
  EXPECT_TRUE(controller._diag_mock_capture);

  // The lease is a local of the throwing block, so stack unwinding destroys it and restores the
  // field before the exception reaches EXPECT_THROW.
  EXPECT_THROW(
      {
        OverrideLeases::Lease lease = leases.apply({{"_diag_primary_hid_only_output", true}});
        EXPECT_TRUE(controller._diag_primary_hid_only_output);
        throw std::runtime_error("sample failed");
      },
      std::runtime_error);
  EXPECT_FALSE(controller._diag_primary_hid_only_output);
}

TEST(OverrideLeases, OverlappingLeasesLeaveNoTestValueWhicheverEndsFirst) {
  ProbeRig rig;
  std::atomic<double>& cap = rig.controller().ambient_rate_caps->_diag_ambient_fps_cap;
  OverrideLeases& leases = rig.target->overrides();
  for (const bool first_ends_first : {true, false}) {
    // Held by pointer so that either lease can be ended first; plain locals would always end in
    // reverse order and leave one of the two cases untested.
    auto first = std::make_unique<OverrideLeases::Lease>(leases.apply({{"_diag_ambient_fps_cap", 20.0}}));
    auto second = std::make_unique<OverrideLeases::Lease>(leases.apply({{"_diag_ambient_fps_cap", 15.0}}));
    EXPECT_EQ(cap, 15.0);
    if (first_ends_first) {
      first.reset();
      // If each lease simply put back the value it found, ending the first would write 0 under the
      // running second, and ending the second would then leave 20 for good.
      EXPECT_EQ(cap, 15.0) << "the running lease's value stays";
      second.reset();
    } else {
      second.reset();
      // The newer lease ends first, so the older one, still running, gets its 20 back instead of
      // the saved 0.
      EXPECT_EQ(cap, 20.0);
      first.reset();
    }
    // Reaching 0 in both orders also gives the second pass of the loop a clean start.
    EXPECT_EQ(cap, 0.0);
  }
}

TEST(OverrideLeases, ManyThreadsLeasingAtOnceLeaveTheSavedValues) {
  ProbeRig rig;
  OverrideLeases& leases = rig.target->overrides();
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&leases, t] {
      for (int i = 0; i < 200; ++i) {
        // Each lease ends with its loop pass, so 1200 applies and restores from six threads
        // interleave, with caps from 10 to 15 competing for one field.
        OverrideLeases::Lease lease =
            leases.apply({{"_diag_disable_hid_refresh", true}, {"_diag_ambient_fps_cap", 10.0 + t}});
      }
    });
  }
  // Only after every join have all leases ended; read earlier, the fields could rightly hold a
  // test value.
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(rig.controller()._diag_disable_hid_refresh);
  EXPECT_EQ(rig.controller().ambient_rate_caps->_diag_ambient_fps_cap, 0.0);
}

}  // namespace
}  // namespace brilvane
