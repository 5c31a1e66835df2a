/*
 * Checks a slider whose mouse positions and painted track follow the same mapping. Rounding
 * helpers come first, then the track bounds and the conversion between values and x positions, and
 * last the widget itself. The widget tests send mouse events, which become values through that
 * mapping, and record the signals in order, since listeners can depend on which comes first. The
 * painting test samples pixels at positions worked out from the same track.
 */
#include "ui/widgets/visual_mapped_slider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/widgets/pixel_math.h"
#include "ui/widgets/widget_probe.h"

namespace brilvane {
namespace {

// Ties go to the even neighbour, so 1.5 and 2.5 both give 2. Values beyond the range of int stop
// at its ends, where a plain cast from double would be undefined behaviour.
TEST(PixelMath, HalvesGoToEvenAndTruncationCutsTowardZero) {
  const struct {
    double value;
    int nearest;
    int truncated;
  } cases[] = {{0.5, 0, 0}, {1.5, 2, 1}, {2.5, 2, 2}, {49.5, 50, 49}, {-0.7, -1, 0}, {-2.5, -2, -2},
               {12.9, 13, 12}, {1e300, 2147483647, 2147483647}, {-1e300, -2147483648, -2147483648}};
  for (const auto& c : cases) {
    EXPECT_EQ(round_half_even(c.value), c.nearest) << c.value;
    EXPECT_EQ(truncate_to_int(c.value), c.truncated) << c.value;
  }
  // Not-a-number has no nearest integer and becomes 0 in both functions.
  EXPECT_EQ(round_half_even(std::nan("")), 0);
  EXPECT_EQ(truncate_to_int(std::nan("")), 0);
}

// The right end is the width less the margin, but at least one more than the left. A width of 40
// with margin 20 would give 20 to 20, so the right end becomes 21 and divisions by the track
// length stay defined.
TEST(SliderGeometry, TrackBoundsKeepAtLeastOnePixel) {
  const struct {
    int width, margin, left, right;
  } cases[] = {{220, 20, 20, 200}, {40, 20, 20, 21}, {41, 20, 20, 21}, {10, 20, 20, 21}, {100, 2, 2, 98}};
  for (const auto& c : cases) {
    const SliderTrack track = slider_track(c.width, c.margin);
    EXPECT_EQ(track.left, c.left) << c.width << "/" << c.margin;
    EXPECT_EQ(track.right, c.right) << c.width << "/" << c.margin;
  }
}

TEST(SliderGeometry, ValuesMapOntoThePaintedTrack) {
  // The track is 180 pixels long, the divisor in the worked numbers below.
  const SliderTrack track{20, 200};
  const struct {
    int minimum, maximum, value;
    bool inverted;
    int x;
  } to_x[] = {
      {1, 100, 51, false, 111},  // nearest(20 + 180 x 50/99)
      {1, 100, 1, false, 20},    {1, 100, 100, false, 200}, {1, 100, 1, true, 200},
      {5, 5, 5, false, 20},      // a single value sits at the left end...
      {5, 5, 5, true, 200},      // ...or the right end when inverted
      {0, 4, 1, false, 65},      {-2147483647 - 1, 2147483647, 2147483647, false, 200},
  };
  // The row with the full int range checks that its span of 4294967295, too large for an int, is
  // handled. The single-value rows check that a span of zero is not divided by.
  for (const auto& c : to_x)
    EXPECT_EQ(slider_value_to_x(track, c.minimum, c.maximum, c.value, c.inverted), c.x) << c.value;

  const struct {
    int minimum, maximum, x;
    bool inverted;
    int value;
  } at_x[] = {
      {1, 100, 110, false, 51},  // 1 + nearest(49.5): the half goes to the even 50
      {1, 100, 0, false, 1},     {1, 100, 500, false, 100}, {1, 100, 0, true, 100}, {1, 100, 500, true, 1},
      {5, 5, 137, false, 5},     {0, 10, 155, false, 8},    // 135/180 x 10 = 7.5 -> 8
      {0, 10, 65, false, 2},                                // 45/180 x 10 = 2.5 -> 2
  };
  // Positions beyond the track are held to its ends before the mapping, so x 0 and x 500 give the
  // two limits. The two directions are not exact inverses: x 110 gives 51, while 51 is painted at
  // x 111.
  for (const auto& c : at_x)
    EXPECT_EQ(slider_value_at_x(track, c.minimum, c.maximum, c.x, c.inverted), c.value) << c.x;

  // A one-pixel track maps every press to an end of the range.
  const SliderTrack tiny = slider_track(30, 20);
  EXPECT_EQ(slider_value_at_x(tiny, 0, 100, 20, false), 0);
  EXPECT_EQ(slider_value_at_x(tiny, 0, 100, 21, false), 100);
}

// Every signal of the slider in the order it came.
struct SliderSignalLog {
  // Kept as text so that signals of different kinds share one list and their relative order can be
  // compared.
  std::vector<std::string> seen;
  // The lambdas hold this object's address, so a log must stay in place while its slider can still
  // signal.
  explicit SliderSignalLog(QSlider& slider) {
    QObject::connect(&slider, &QSlider::sliderPressed, [this] { seen.push_back("pressed"); });
    QObject::connect(&slider, &QSlider::sliderReleased, [this] { seen.push_back("released"); });
    QObject::connect(&slider, &QSlider::sliderMoved, [this](int v) { seen.push_back("moved " + std::to_string(v)); });
    QObject::connect(&slider, &QSlider::valueChanged, [this](int v) { seen.push_back("value " + std::to_string(v)); });
    QObject::connect(&slider, &QSlider::actionTriggered, [this](int a) {
      seen.push_back(a == QAbstractSlider::SliderMove ? "action move" : "action " + std::to_string(a));
    });
  }
  // Hands over the entries and leaves the list empty, so each check sees only what came since the
  // one before.
  std::vector<std::string> take() { return std::exchange(seen, {}); }
};

using Log = std::vector<std::string>;

// The default geometry on a 220 x 34 slider: the track runs from x 20 to x 200, centre y 17.
void place_slider(QSlider& slider, int minimum, int maximum, int value) {
  slider.resize(220, 34);
  // The range goes first: setValue holds the value to the current range, so a value outside the
  // old range would be cut.
  slider.setRange(minimum, maximum);
  slider.setValue(value);
}

TEST(VisualMappedSlider, PressDragAndReleaseSignalInOrder) {
  BRILVANE_WIDGET_TEST([] {
    VisualMappedSlider slider(Qt::Horizontal);
    place_slider(slider, 1, 100, 1);
    // Attached after the slider is placed, so the signals of the setup are not recorded.
    SliderSignalLog log(slider);
    const auto at = [](double x) { return QPointF(x, 17); };

    test::send_mouse(slider, QEvent::MouseButtonPress, at(110), Qt::LeftButton, Qt::LeftButton);
    // The value changes before the slider counts as pressed, so a listener to "pressed" already
    // reads 51. No "moved" appears, because Qt sends that only while the slider is down.
    EXPECT_EQ(log.take(), (Log{"action move", "value 51", "pressed"}));
    EXPECT_TRUE(slider.isSliderDown());

    test::send_mouse(slider, QEvent::MouseMove, at(200), Qt::NoButton, Qt::LeftButton);
    // With the slider down, the move is reported first, then the action, then the value.
    EXPECT_EQ(log.take(), (Log{"moved 100", "action move", "value 100"}));
    test::send_mouse(slider, QEvent::MouseMove, at(400), Qt::NoButton, Qt::LeftButton);  // beyond the end
    // The position is held to the track's end, which is the current value of 100 already, so
    // nothing is sent.
    EXPECT_EQ(log.take(), Log{});
    test::send_mouse(slider, QEvent::MouseMove, at(-50), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(log.take(), (Log{"moved 1", "action move", "value 1"}));

    test::send_mouse(slider, QEvent::MouseButtonRelease, at(-50), Qt::LeftButton, Qt::NoButton);
    // The second release finds the slider no longer down and must not send another "released".
    test::send_mouse(slider, QEvent::MouseButtonRelease, at(-50), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(log.take(), Log{"released"});
    EXPECT_FALSE(slider.isSliderDown());

    // A hover without a button held (mouse tracking is on) changes nothing.
    test::send_mouse(slider, QEvent::MouseMove, at(150), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(log.take(), Log{});
    EXPECT_EQ(slider.value(), 1);
  });
}

TEST(VisualMappedSlider, PressOnTheCurrentValueChangesNothing) {
  BRILVANE_WIDGET_TEST([] {
    VisualMappedSlider slider(Qt::Horizontal);
    place_slider(slider, 1, 100, 51);
    SliderSignalLog log(slider);
    test::send_mouse(slider, QEvent::MouseButtonPress, QPointF(110, 17), Qt::LeftButton, Qt::LeftButton);
    // A move of less than one pixel still maps to 51, so it counts as no change.
    test::send_mouse(slider, QEvent::MouseMove, QPointF(110.4, 17), Qt::NoButton, Qt::LeftButton);
    test::send_mouse(slider, QEvent::MouseButtonRelease, QPointF(110, 17), Qt::LeftButton, Qt::NoButton);
    // No value signal at all; the press and its release still frame the gesture.
    EXPECT_EQ(log.take(), (Log{"pressed", "released"}));
  });
}

TEST(VisualMappedSlider, InvertedTrackAndOtherButtons) {
  BRILVANE_WIDGET_TEST([] {
    VisualMappedSlider slider(Qt::Horizontal);
    slider.setInvertedAppearance(true);
    place_slider(slider, 0, 10, 5);
    // x 5 lies left of the track and is held to x 20, which stands for 10 when inverted.
    test::send_mouse(slider, QEvent::MouseButtonPress, QPointF(5, 17), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(slider.value(), 10) << "left of the track is the maximum when inverted";
    // Ends the first gesture before the log is attached, so what follows starts with the slider
    // up.
    test::send_mouse(slider, QEvent::MouseButtonRelease, QPointF(5, 17), Qt::LeftButton, Qt::NoButton);

    SliderSignalLog log(slider);
    // On the inverted track x 200 stands for 0 while the value is 10, so a right press treated
    // like a left one would show up in the log.
    test::send_mouse(slider, QEvent::MouseButtonPress, QPointF(200, 17), Qt::RightButton, Qt::RightButton);
    test::send_mouse(slider, QEvent::MouseButtonRelease, QPointF(200, 17), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(log.take(), Log{}) << "a right press is the plain slider's (which ignores it)";
  });
}

TEST(VisualMappedSlider, ConstructorFloors) {
  BRILVANE_WIDGET_TEST([] {
    // Arguments below the floors are raised: margin 1 to 2, radius 3 to 4 and height 10 to 18. The
    // second slider shows that larger ones are kept as given.
    VisualMappedSlider low(Qt::Horizontal, nullptr, 1, 3, 10);
    EXPECT_EQ(low.visual_margin(), 2);
    EXPECT_EQ(low.handle_radius(), 4);
    EXPECT_EQ(low.minimumHeight(), 18);
    EXPECT_TRUE(low.hasMouseTracking());
    VisualMappedSlider music(Qt::Horizontal, nullptr, 10, 8, 28);
    EXPECT_EQ(music.visual_margin(), 10);
    EXPECT_EQ(music.handle_radius(), 8);
    EXPECT_EQ(music.minimumHeight(), 28);
  });
}

TEST(VisualMappedSlider, PaintsTrackFilledPartAndHandle) {
  BRILVANE_WIDGET_TEST([] {
    VisualMappedSlider slider(Qt::Horizontal);
    // Half of the 180-pixel track from x 20 puts the handle at x 110, so x 60 and x 160 fall on
    // either side of it.
    place_slider(slider, 0, 100, 50);  // handle at x 110
    const QImage image = test::render_widget(slider);
    const QColor box = test::over(test::PROBE_BACKGROUND, QColor(255, 255, 255, 30));
    const QColor track = test::over(box, QColor(148, 172, 214, 132));
    // The filled part is painted over the plain track, not in place of it, so three translucent
    // layers add up over the background.
    const QColor filled = test::over(track, QColor(42, 164, 255, 235));
    EXPECT_TRUE(test::pixel_near(image, 60, 16, filled)) << "filled from the track's left end";
    EXPECT_TRUE(test::pixel_near(image, 160, 16, track)) << "plain track right of the handle";
    EXPECT_TRUE(test::pixel_near(image, 110, 17, QColor(245, 251, 255))) << "handle centre";
    EXPECT_TRUE(test::pixel_near(image, 60, 6, box)) << "box away from the track";
    EXPECT_TRUE(test::pixel_near(image, 10, 16, box)) << "margin left of the track";
  });
}

}  // namespace
}  // namespace brilvane
