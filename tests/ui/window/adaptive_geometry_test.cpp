// The window's geometry rules as pure functions: tier, minimum, maximum and target size from the
// screen's available area and the frame height, where the frame moves to lie inside the area, and
// the guard that keeps a refused request from being repeated.
#include "ui/window/adaptive_geometry.h"

#include <gtest/gtest.h>

#include "ui/window/fit_request_guard.h"

namespace brilvane {
namespace {

TEST(AdaptiveGeometry, TierBoundsOfTheAvailableHeight) {
  const std::vector<std::pair<int, int>> cases = {{600, 2}, {980, 2}, {981, 1}, {1100, 1}, {1101, 0}, {2000, 0}};
  for (const auto& [height, tier] : cases)
    EXPECT_EQ(adaptive_geometry(QRect(0, 0, 1920, height), 700).tier, tier) << height;
}

TEST(AdaptiveGeometry, SizesPerScreen) {
  struct Case {
    QRect available;
    int frame_height;
    int tier;
    QSize minimum, maximum, target;
  };
  const std::vector<Case> cases = {
      // A 1080-line screen with a task bar.
      {QRect(0, 0, 1920, 1040), 800, 1, {1120, 640}, {1912, 900}, {1366, 768}},
      {QRect(0, 0, 2560, 1400), 799, 0, {1280, 760}, {2552, 1392}, {1366, 768}},
      // A frame 1040 or more high takes the tier-1 layout on a tier-0 screen.
      {QRect(0, 0, 2560, 1400), 1100, 1, {1120, 640}, {2552, 900}, {1366, 768}},
      {QRect(0, 0, 2560, 1400), 1040, 1, {1120, 640}, {2552, 900}, {1366, 768}},
      {QRect(0, 0, 2560, 1400), 1039, 0, {1280, 760}, {2552, 1392}, {1366, 768}},
      {QRect(0, 0, 1366, 728), 700, 2, {1120, 640}, {1358, 720}, {1358, 720}},
      // The minimum width exceeds the area: the maximum and the target keep the minimum.
      {QRect(0, 0, 1024, 728), 700, 2, {1120, 640}, {1120, 720}, {1120, 720}},
      // Tier 2's height cap.
      {QRect(0, 0, 1920, 975), 700, 2, {1120, 640}, {1912, 860}, {1366, 768}},
  };
  for (const Case& c : cases) {
    const AdaptiveGeometry g = adaptive_geometry(c.available, c.frame_height);
    EXPECT_EQ(g.tier, c.tier) << c.available.width() << "x" << c.available.height() << " frame " << c.frame_height;
    EXPECT_EQ(g.minimum, c.minimum) << c.available.width() << "x" << c.available.height();
    EXPECT_EQ(g.maximum, c.maximum) << c.available.width() << "x" << c.available.height();
    EXPECT_EQ(g.target, c.target) << c.available.width() << "x" << c.available.height();
  }
}

// The window manager's title bar and borders count: the largest size leaves room for them, so the
// whole frame fits a small screen above its task bar (icewm: 5, 24, 5, 5 on 1366 x 742).
TEST(AdaptiveGeometry, TheLargestSizeLeavesRoomForTheDecorations) {
  const QRect small(0, 0, 1366, 742);
  const AdaptiveGeometry framed = adaptive_geometry(small, 771, QMargins(5, 24, 5, 5));
  EXPECT_EQ(framed.maximum, QSize(1356, 713));
  EXPECT_EQ(framed.target, QSize(1356, 713));
  EXPECT_EQ(adaptive_geometry(small, 742, QMargins(1, 2, 1, 2)).maximum, QSize(1358, 734)) << "at least 8 px";
  EXPECT_EQ(frame_decorations(QRect(0, 0, 1366, 742), QRect(5, 24, 1356, 713)), QMargins(5, 24, 5, 5));
  EXPECT_EQ(frame_decorations(QRect(3, 3, 10, 10), QRect(3, 3, 10, 10)), QMargins());
}

TEST(AdaptiveGeometry, FramePositionMovesJustInsideTheArea) {
  struct Case {
    QRect frame;
    QRect available;
    QPoint expected;
  };
  const QRect above_task_bar(0, 0, 1920, 1040);
  const QRect below_top_bar(0, 30, 1920, 1050);
  const std::vector<Case> cases = {
      {QRect(100, 100, 1366, 800), above_task_bar, {100, 100}},   // inside: stays
      {QRect(700, 500, 1366, 800), above_task_bar, {554, 240}},   // under the task bar and off the right
      {QRect(-40, -20, 1366, 800), above_task_bar, {0, 0}},       // off the top-left
      {QRect(100, 0, 1366, 800), below_top_bar, {100, 30}},       // under a top panel
      {QRect(200, 300, 1130, 760), QRect(0, 0, 1024, 728), {0, 0}},  // larger than the area: its top-left
      {QRect(2500, 100, 1366, 800), QRect(1920, 0, 2560, 1400), {2500, 100}},  // a second screen
      {QRect(4000, 100, 1366, 800), QRect(1920, 0, 2560, 1400), {3114, 100}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(clamped_frame_position(c.frame, c.available), c.expected)
        << c.frame.x() << "," << c.frame.y() << " in " << c.available.x() << "," << c.available.y();
}

TEST(FitRequestGuard, ARefusedRequestIsNotRepeatedAnHonouredOneMayBe) {
  FitRequestGuard<QSize> guard;
  const QSize target(1366, 768);
  EXPECT_TRUE(guard.allows(target));
  guard.requested(target);
  // The window manager answered with a size of its own: the same request is not made again.
  guard.observe(QSize(960, 1040));
  EXPECT_FALSE(guard.allows(target));
  EXPECT_TRUE(guard.allows(QSize(1120, 720))) << "another request may be made";
  // A new screen or tier forgets it.
  guard.forget();
  EXPECT_TRUE(guard.allows(target));

  // Honoured: a later change (the user's drag) may be undone with the same request.
  guard.requested(target);
  guard.observe(target);
  guard.observe(QSize(1500, 900));
  EXPECT_TRUE(guard.allows(target));
  guard.requested(target);
  EXPECT_FALSE(guard.allows(target)) << "until the window has reached it again";
}

}  // namespace
}  // namespace brilvane
