/*
 * Checks which trace lines reach a receiver and how they read. A fake clock replaces real time, so
 * the test chooses both the elapsed time printed in a line and the pause since the last line of
 * the same tag. A call has to get past the disabled flag, the receiver check and the limit for its
 * tag. The moment noted for a tag, read back through last_emit, decides what a later call may
 * send.
 */
#include "app/controller/trace_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/output/hid_send_report.h"
#include "support/fake_clock.h"
#include "support/german_numeric_locale.h"
#include "support/required_service.h"

namespace brilvane {
namespace {

using testing::FakeClock;

// The writer is given the receiver while it is still empty, and the constructor body fills it in
// afterwards; lines arrive because the writer sees this member and not an early copy. Later tests
// rely on that when they replace or clear f.receiver. The lambda captures this, so a fixture must
// stay where it was built.
struct TraceFixture {
  explicit TraceFixture(bool disabled = false, bool verbose = false)
      : clock(std::make_shared<FakeClock>(50.0)), writer(clock, receiver, disabled, verbose) {
    receiver = [this](const std::string& line) { lines.push_back(line); };
  }
  std::shared_ptr<FakeClock> clock;
  TraceReceiver receiver;
  TraceWriter writer;
  std::vector<std::string> lines;
};

TEST(TraceWriter, LineFormat) {
  TraceFixture f;
  f.clock->advance(0.087125);
  f.writer.trace("hid_refresh_begin", {{"primary", "1"}, {"secondary", "0"}, {"secondary_expected", "0"}});
  f.writer.trace("ambient_channel", {{"reason", "two words"}, {"a", "1"}});
  f.writer.trace("empty", {});
  ASSERT_EQ(f.lines.size(), 3u);
  EXPECT_EQ(f.lines[0], "[trace:hid_refresh_begin] t=87.125ms primary=1 secondary=0 secondary_expected=0");
  EXPECT_EQ(f.lines[1], "[trace:ambient_channel] t=87.125ms reason=two words a=1") << "unsorted, unquoted";
  EXPECT_EQ(f.lines[2], "[trace:empty] t=87.125ms");
  EXPECT_EQ(format_trace_line("x", 0.0004, {}), "[trace:x] t=0.000ms");
  EXPECT_EQ(format_trace_line("x", 7.25, {}), "[trace:x] t=7.250ms");
}

TEST(TraceWriter, NumbersKeepTheirDecimalPointUnderAGermanLocale) {
  testing::ScopedGermanNumericLocale german;
  BRILVANE_NEEDS_SERVICE(!german.active(), "no German locale can be made here");
  TraceFixture f;
  f.clock->advance(0.087125);
  HIDPayloadTask task;
  task.packets = {{1}, {2}};
  // Each label names the field of its packet: 0x02 becomes tx02_ms and takes the first of the two
  // packet times.
  task.packet_labels = {"0x02", "0x03"};
  task.trace_tag = "ambient";
  const auto fields = hid_send_report_fields(task, 33.25, 12.5, {0.5, 1.75}, 10.25);
  ASSERT_TRUE(fields.has_value());
  f.writer.trace("ambient", *fields);
  ASSERT_EQ(f.lines.size(), 1u);
  EXPECT_EQ(f.lines[0],
            "[trace:ambient] t=87.125ms gap_ms=33.250 total_ms=12.500 tx02_ms=0.500 tx03_ms=1.750 pause_ms=10.250");
}

TEST(TraceWriter, RateLimitsPerTagCountOnlyLinesLetThrough) {
  TraceFixture f;
  for (double at : {0.0, 0.3, 0.6}) {
    f.clock->set(50.0 + at);
    f.writer.trace("capture", {{"enabled", "1"}});
  }
  EXPECT_EQ(f.lines.size(), 2u) << "0.0 and 0.6 pass, 0.3 is held back";
  f.clock->set(60.0);
  f.writer.trace("ambient", {});
  f.clock->set(60.2);
  f.writer.trace("ambient", {});
  f.writer.trace("capture", {{"enabled", "0"}});  // capture lines of every kind share one limit
  // The ambient line at 60.2 comes too soon after the one at 60.0. The capture line goes out
  // because the last one was at 50.6.
  EXPECT_EQ(f.lines.size(), 4u);
  for (int i = 0; i < 3; ++i) f.writer.trace("hid_worker_error", {});
  EXPECT_EQ(f.lines.size(), 7u) << "other tags are never thinned";
}

// A line the producer lets pass (a held-up send) neither waits for the limit nor moves it.
TEST(TraceWriter, ALineAskedToPassKeepsTheLimitAsItWas) {
  TraceFixture f;
  f.writer.trace("ambient", {{"n", "1"}});
  f.clock->advance(0.1);
  f.writer.trace("ambient", {{"n", "2"}}, TracePass::always);
  f.clock->advance(0.1);
  f.writer.trace("ambient", {{"n", "3"}});
  f.clock->advance(0.06);
  // The limited line went out at 50.0, so 50.2 is held back and 50.26 passes. Had the forced line
  // at 50.1 moved the limit, just 0.16 s would have gone by here, less than the 0.2 s refused a
  // moment ago.
  f.writer.trace("ambient", {{"n", "4"}});
  ASSERT_EQ(f.lines.size(), 3u);
  EXPECT_TRUE(f.lines[1].ends_with("n=2"));
  EXPECT_TRUE(f.lines[2].ends_with("n=4")) << "0.26 s after the last limited line";
  EXPECT_NEAR(f.writer.last_emit("ambient").value_or(0.0), 50.26, 1e-9);
}

TEST(TraceWriter, VerboseDisabledAndAbsentReceiver) {
  TraceFixture verbose(false, true);
  for (int i = 0; i < 3; ++i) verbose.writer.trace("capture", {});
  EXPECT_EQ(verbose.lines.size(), 3u);

  TraceFixture disabled(true, false);
  disabled.writer.trace("capture", {});
  EXPECT_TRUE(disabled.lines.empty());
  EXPECT_FALSE(disabled.writer.active());

  TraceFixture absent;
  absent.receiver = nullptr;
  absent.writer.trace("capture", {});
  EXPECT_FALSE(absent.writer.last_emit("capture").has_value()) << "no receiver: nothing is noted";
}

TEST(TraceWriter, FailingReceiverStillCountsAsEmission) {
  TraceFixture f;
  f.receiver = [](const std::string&) { throw std::runtime_error("console gone"); };
  EXPECT_NO_THROW(f.writer.trace("capture", {}));
  EXPECT_EQ(f.writer.last_emit("capture"), 50.0);
  f.receiver = [&f](const std::string& line) { f.lines.push_back(line); };
  f.clock->advance(0.4);
  f.writer.trace("capture", {});
  EXPECT_TRUE(f.lines.empty()) << "held back for the full interval";
}

}  // namespace
}  // namespace brilvane
