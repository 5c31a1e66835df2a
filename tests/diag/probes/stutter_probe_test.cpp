// The stutter probe's length from the environment and the probe on a running controller.
#include "diag/probes/stutter_probe.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "probe_rig.h"
#include "support/german_numeric_locale.h"
#include "support/required_service.h"
#include "support/scoped_env.h"

namespace brilvane {
namespace {

using testing::ProbeRig;

void expect_duration_read_clamped_and_defaulted() {
  struct Case {
    std::optional<std::string> value;
    double expected;
  };
  // Readable numbers are clamped to 4 to 20 seconds, so "3" becomes 4 and "30" becomes 20, while
  // text that is not wholly a number gives the default of 8. Surrounding blanks are accepted but
  // trailing letters are not. "nan" ends at the upper limit, not at the default.
  const Case cases[] = {{std::nullopt, 8.0}, {"3", 4.0},    {"30", 20.0}, {"12.5", 12.5}, {" 6 ", 6.0},
                        {"", 8.0},           {"8s", 8.0},   {"abc", 8.0}, {"1e1", 10.0},  {"nan", 20.0},
                        {"inf", 20.0},       {"-inf", 4.0}, {"0x10", 8.0}, {"12,5", 8.0}};
  for (const Case& c : cases) {
    EXPECT_EQ(stutter_probe_duration_for(c.value), c.expected) << c.value.value_or("(unset)");
  }
}

TEST(StutterProbeDuration, ReadsClampsAndDefaults) { expect_duration_read_clamped_and_defaulted(); }

TEST(StutterProbeDuration, ReadsTheSameUnderADecimalCommaLocale) {
  // Must be set up before the table runs. The point stays the decimal sign: "12.5" is still 12.5
  // and "12,5" still falls back to 8.
  testing::ScopedGermanNumericLocale german;
  BRILVANE_NEEDS_SERVICE(!german.active(), "no German locale can be made here");
  expect_duration_read_clamped_and_defaulted();
}

TEST(StutterProbeDuration, ReadsTheEnvironmentAfreshAtEveryCall) {
  test::ScopedEnv env;
  env.set(std::string("BRILVANE_") + STUTTER_PROBE_ENV, "5");
  EXPECT_EQ(diag_stutter_probe_duration_s(), 5.0);
  // The second change happens in the same process, so a length remembered from the first call
  // would fail here.
  env.set(std::string("BRILVANE_") + STUTTER_PROBE_ENV, std::nullopt);
  EXPECT_EQ(diag_stutter_probe_duration_s(), 8.0);
}

TEST(StutterProbe, CollectsForTheProbeLength) {
  test::ScopedEnv env;
  env.set(std::string("BRILVANE_") + STUTTER_PROBE_ENV, "1");  // clamped to the shortest probe
  ProbeRig rig;
  ASSERT_TRUE(rig.routed());
  rig.controller().start();
  // The collection has to run between start and stop, since the summary is expected to hold
  // ambient lines.
  const Json probe = diag_collect_stutter_probe(*rig.target, {.controller_running = true});
  rig.controller().stop();
  EXPECT_EQ(probe["skipped"], false);
  EXPECT_EQ(probe["duration_s"], 4.0);
  EXPECT_EQ(probe["sample"]["duration_s"], 4.0);
  EXPECT_GT(probe["summary"]["ambient_trace_count"].get<int>(), 0);
  // Over the 4 second probe this bound amounts to 60 lines a second.
  EXPECT_LE(probe["sample"]["line_count"].get<int>(), 240);
}

}  // namespace
}  // namespace brilvane
