// Default ambient rate, diagnostic and automatic caps, and the step ladder.
#include "app/ambient/ambient_rate_caps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace brilvane {
namespace {

// Checks how fast the ambient output may run: the default rate, the diagnostic cap, the stored
// automatic caps and the ladder used to pick the next lower one. The rig supplies the output rate
// through one callback and counts requests to clear pending output through the other. The tests
// change the rate or a cap and read the result back, where 0.0 stands for no cap.
struct CapsRig {
  int fps = 30;
  int clears = 0;
  // Both callbacks capture this, so a rig must stay where it was built; a copy would still read
  // and count in the old one. The rate is fetched when needed, which lets a test change fps
  // between calls.
  AmbientRateCaps caps{[this] { return fps; }, [this] { ++clears; }};
};

TEST(AmbientRateCaps, DefaultRateIsTheOutputRateForEveryMode) {
  CapsRig rig;
  for (int fps : {10, 20, 30, 25, 0}) {
    rig.fps = fps;
    // The rates 20 and 30 pass through; the others tried here, 25 and 0 among them, fall back to
    // 10.
    const double expected = (fps == 20 || fps == 30) ? fps : 10.0;
    for (const char* mode : {"screen", "music", "palette", "scene", "desk"}) {
      EXPECT_DOUBLE_EQ(rig.caps._ambient_default_fps(mode), expected) << fps << " " << mode;
    }
  }
}

TEST(AmbientRateCaps, EffectiveCapIsTheDiagnosticCapBelowTheDefault) {
  struct Case {
    int fps;
    double diag;
    double expected;
  };
  // The diagnostic cap acts only when it is positive and strictly below the default: 15 acts at 30
  // fps, but not at 10, and 20 does nothing at 20. It is not raised to a floor, so 0.5 stays 0.5.
  const std::vector<Case> cases = {{30, 0.0, 0.0},  {30, 15.0, 15.0}, {10, 15.0, 0.0},
                                   {20, 20.0, 0.0}, {30, -5.0, 0.0},  {30, 0.5, 0.5}};
  CapsRig rig;
  for (const Case& c : cases) {
    rig.fps = c.fps;
    rig.caps._diag_ambient_fps_cap = c.diag;
    for (const char* mode : {"palette", "screen"}) {
      EXPECT_DOUBLE_EQ(rig.caps._ambient_effective_fps_cap(mode), c.expected) << c.fps << " " << c.diag << " " << mode;
    }
  }
}

TEST(AmbientRateCaps, AutomaticCapsOnlyGoDownAndClearPendingOutput) {
  CapsRig rig;
  EXPECT_TRUE(rig.caps._set_ambient_auto_cap(" Music ", 12.5, false));
  EXPECT_DOUBLE_EQ(rig.caps._ambient_auto_cap_for_mode("music"), 12.5);
  EXPECT_DOUBLE_EQ(rig.caps.ambient_auto_fps_cap(), 12.5);
  EXPECT_EQ(rig.clears, 1);
  // 12.5005 is not below the stored 12.5 and is refused; 12.0 is lower, so it is stored and clears
  // the output again.
  EXPECT_FALSE(rig.caps._set_ambient_auto_cap("music", 12.5005, false));
  EXPECT_TRUE(rig.caps._set_ambient_auto_cap("music", 12.0, true, "slow"));
  EXPECT_EQ(rig.clears, 2);
  EXPECT_DOUBLE_EQ(rig.caps._ambient_effective_fps_cap("music"), 0.0) << "automatic caps never act";

  // Refused in turn: a cap above the 30 fps rate, a mode that takes no cap, and NaN.
  EXPECT_FALSE(rig.caps._set_ambient_auto_cap("screen", 40.0, false));
  EXPECT_FALSE(rig.caps._set_ambient_auto_cap("desk", 5.0, false));
  EXPECT_FALSE(rig.caps._set_ambient_auto_cap("screen", std::nan(""), false));
  EXPECT_EQ(rig.clears, 2) << "a refused cap clears nothing";
  EXPECT_DOUBLE_EQ(rig.caps._ambient_auto_cap_for_mode("screen"), 0.0);
}

TEST(AmbientRateCaps, ACapOfZeroStoresTheFloor) {
  for (int fps : {10, 20, 30}) {
    CapsRig rig;
    rig.fps = fps;
    // Zero is accepted as a cap here and stored as 1.0, so a later reading of 0.0 can only mean
    // that none is stored.
    EXPECT_TRUE(rig.caps._set_ambient_auto_cap("music", 0.0, false)) << fps;
    EXPECT_DOUBLE_EQ(rig.caps._ambient_auto_cap_for_mode("MUSIC"), 1.0) << fps;
  }
}

TEST(AmbientRateCaps, StepLadders) {
  EXPECT_EQ(AmbientRateCaps::_ambient_fps_steps("palette"), (std::vector<double>{20.0, 15.0, 10.0, 8.0}));
  // The ladder lookup is case-sensitive, unlike the cap storage: Palette misses the extra 8.0 step
  // that palette has.
  EXPECT_EQ(AmbientRateCaps::_ambient_fps_steps("Palette"), (std::vector<double>{20.0, 15.0, 10.0}));
}

TEST(AmbientRateCaps, NextLowerCap) {
  struct Case {
    int fps;
    double auto_cap;  // 0.0: none stored
    const char* mode;
    bool severe;
    double expected;
  };
  // The search starts at the lower of the rate and the stored cap and takes the next step below;
  // severe skips one more, so 30 goes to 15 instead of 20. At the bottom of the ladder the value
  // stays put.
  const std::vector<Case> cases = {
      {30, 0.0, "screen", false, 20.0}, {30, 0.0, "screen", true, 15.0},  {20, 0.0, "music", false, 15.0},
      {30, 15.0, "scene", true, 10.0},  {10, 0.0, "screen", false, 10.0}, {10, 0.0, "palette", false, 8.0},
      {30, 8.0, "palette", false, 8.0}, {10, 15.0, "music", false, 10.0},
  };
  for (const Case& c : cases) {
    CapsRig rig;
    // The cap is stored while the rate is 30, so that 15 is accepted before the rate drops to 10
    // in the last row.
    rig.fps = 30;
    if (c.auto_cap > 0.0) {
      ASSERT_TRUE(rig.caps._set_ambient_auto_cap(c.mode, c.auto_cap, false));
    }
    rig.fps = c.fps;
    EXPECT_DOUBLE_EQ(rig.caps._ambient_next_lower_cap(c.mode, c.severe), c.expected)
        << c.fps << " " << c.auto_cap << " " << c.mode << " " << c.severe;
  }
}

}  // namespace
}  // namespace brilvane
