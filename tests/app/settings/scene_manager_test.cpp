/*
 * Checks SceneManager's starting values and how its setters treat bad input: numbers out of range
 * are limited, while a colour with the wrong number of components throws and leaves the old one.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

#include "app/settings/scene_manager.h"

namespace brilvane {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(SceneManager, StartsFromDefaults) {
  const SceneManager scene;
  EXPECT_EQ(scene.current_mode(), "rainbow");
  EXPECT_EQ(scene.speed(), 1.0);
  EXPECT_EQ(scene.brightness(), 1.0);
  EXPECT_EQ(scene.solid_color(), (Rgb{255, 0, 0}));
}

TEST(SceneManager, SettersLimitValues) {
  struct Case { double in, speed, brightness; };
  // Speed is held to 0.1 to 3.0 and brightness to 0.01 to 1.0, so 0 gives 0.1 and 0.01. NaN ends
  // at the upper limits.
  const Case cases[] = {
      {0.05, 0.1, 0.05}, {3.0, 3.0, 1.0}, {5, 3.0, 1.0}, {0, 0.1, 0.01}, {1.5, 1.5, 1.0}, {NaN, 3.0, 1.0},
  };
  SceneManager scene;
  for (const auto& c : cases) {
    scene.set_speed(c.in);
    scene.set_brightness(c.in);
    EXPECT_EQ(scene.speed(), c.speed) << c.in;
    EXPECT_EQ(scene.brightness(), c.brightness) << c.in;
  }
  scene.set_mode("not-an-effect");
  EXPECT_EQ(scene.current_mode(), "not-an-effect");
}

TEST(SceneManager, SolidColourNeedsThreeComponents) {
  SceneManager scene;
  // Fractions are cut off, not rounded: 254.7 becomes 254.
  scene.set_solid_color(std::array{254.7, -3.0, 300.5});
  EXPECT_EQ(scene.solid_color(), (Rgb{254, 0, 255}));
  scene.set_solid_color(std::array{NaN, 1e300, -1e300});
  EXPECT_EQ(scene.solid_color(), (Rgb{255, 255, 0}));

  for (const std::vector<double>& wrong : {std::vector<double>{1, 2}, std::vector<double>{1, 2, 3, 4}}) {
    EXPECT_THROW(scene.set_solid_color(wrong), std::invalid_argument);
  }
  EXPECT_EQ(scene.solid_color(), (Rgb{255, 255, 0}));
}

}  // namespace
}  // namespace brilvane
