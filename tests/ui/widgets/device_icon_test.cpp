/*
 * Checks how a device kind becomes a painted icon: kind to asset name, colours to dimmed colours,
 * a line to coloured sub-lines, and finally the widget that puts these together. The widget looks
 * for its picture under the program folder it is given and settles on the SVG or the vector form
 * when it is built. The widget tests therefore fill a temporary folder first, construct the icon
 * next and then compare rendered pixels. Enabling or disabling the icon afterwards changes only
 * the strength of the painting, not the form chosen.
 */
#include "ui/widgets/device_icon_widget.h"

#include <gtest/gtest.h>

#include <QSvgRenderer>

#include "support/temp_folder.h"
#include "ui/widgets/rainbow_line.h"
#include "ui/widgets/widget_probe.h"

namespace brilvane {
namespace {

// Two kinds differ from their file stems (desk_ambient and wireless_sub), so the name cannot be
// made by appending ".svg" to the kind. The match is case-sensitive, and an unknown or empty kind
// gives an empty name instead of a default picture.
TEST(DeviceIconAssets, EachGroupKindHasItsFileAndNoOtherKindHasOne) {
  EXPECT_EQ(device_icon_asset_name("monitor_strip"), "monitor_strip.svg");
  EXPECT_EQ(device_icon_asset_name("desk_ambient"), "desktop_ambient_lights.svg");
  EXPECT_EQ(device_icon_asset_name("pc_peripheral"), "pc_peripheral.svg");
  EXPECT_EQ(device_icon_asset_name("wireless_sub"), "wireless_subdevice.svg");
  EXPECT_EQ(device_icon_asset_name(""), "");
  EXPECT_EQ(device_icon_asset_name("Monitor_Strip"), "");
}

// Several rows tell truncation from rounding: 28 x 0.45 = 12.6 must give 12, and 195 x 0.45 =
// 87.75 must give 87.
TEST(DeviceIconColors, DisabledAlphasAreTruncatedNotRounded) {
  const struct {
    int a, dimmed;
  } cases[] = {{92, 41}, {18, 8}, {28, 12}, {65, 29}, {195, 87}, {210, 94}, {55, 24},
               {10, 4},  {235, 105}, {110, 49}, {255, 114}, {120, 54}};
  for (const auto& c : cases) {
    EXPECT_EQ(dimmed_alpha(c.a, DEVICE_ICON_DISABLED_ALPHA), c.dimmed) << c.a;
    // A factor of 1.0 must hand the alpha back unchanged, so enabled icons keep their exact
    // colours.
    EXPECT_EQ(dimmed_alpha(c.a, 1.0), c.a) << c.a;
  }
  // IconColors scales the alpha alone; red, green and blue pass through untouched.
  const QColor dimmed = IconColors{DEVICE_ICON_DISABLED_ALPHA}(214, 229, 245, 195);
  EXPECT_EQ(dimmed, QColor(214, 229, 245, 87));
}

TEST(RainbowStroke, SubLinesAreTruncatedAndColoursWrap) {
  // Flattens each sub-line to x1, y1, x2, y2 and colour index, so that a whole result compares as
  // one list of plain numbers.
  const auto ends = [](const std::vector<RainbowSubLine>& lines) {
    std::vector<std::array<int, 5>> out;
    for (const auto& sub : lines)
      out.push_back({sub.line.x1(), sub.line.y1(), sub.line.x2(), sub.line.y2(), sub.color_index});
    return out;
  };
  using Ends = std::vector<std::array<int, 5>>;
  // The monitor's top edge: division points 14.25, 18.5, ... become 14, 18, 22, 27, 31, 35, 39.
  EXPECT_EQ(ends(rainbow_sub_lines(10, 11, 44, 11, 8)),
            (Ends{{10, 11, 14, 11, 0},
                  {14, 11, 18, 11, 1},
                  {18, 11, 22, 11, 2},
                  {22, 11, 27, 11, 3},
                  {27, 11, 31, 11, 4},
                  {31, 11, 35, 11, 5},
                  {35, 11, 39, 11, 6},
                  {39, 11, 44, 11, 0}}));
  // A vertical line is divided in y by the same rule: 20 pixels over 5 segments gives steps of 4
  // with no fraction to cut.
  EXPECT_EQ(ends(rainbow_sub_lines(10, 11, 10, 31, 5)),
            (Ends{{10, 11, 10, 15, 0}, {10, 15, 10, 19, 1}, {10, 19, 10, 23, 2}, {10, 23, 10, 27, 3}, {10, 27, 10, 31, 4}}));
  EXPECT_EQ(ends(rainbow_sub_lines(18, 39, 33, 39, 5)),
            (Ends{{18, 39, 21, 39, 0}, {21, 39, 24, 39, 1}, {24, 39, 27, 39, 2}, {27, 39, 30, 39, 3}, {30, 39, 33, 39, 4}}));
  EXPECT_EQ(ends(rainbow_sub_lines(3, 4, 9, 4, 0)), (Ends{{3, 4, 9, 4, 0}})) << "no segments count as one";
  EXPECT_EQ(ends(rainbow_sub_lines(3, 4, 9, 4, -2)), (Ends{{3, 4, 9, 4, 0}}));
  // A line of no length still yields the requested number of sub-lines, each one a point with its
  // own colour index.
  EXPECT_EQ(ends(rainbow_sub_lines(5, 5, 5, 5, 2)), (Ends{{5, 5, 5, 5, 0}, {5, 5, 5, 5, 1}}));
}

// A test picture: green over the whole view box with a red band in its outer 4 units, which the
// icon's bleed must cut off.
constexpr const char* BLEED_TEST_SVG =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="72" height="72" viewBox="0 0 72 72">)"
    R"(<rect x="0" y="0" width="72" height="72" fill="#ff0000"/>)"
    R"(<rect x="4" y="4" width="64" height="64" fill="#00ff00"/></svg>)";

// Both conditions are needed for the SVG form: a file that exists but does not parse counts the
// same as a missing one. The folder holds one broken file and leaves pc_peripheral out, so each
// failure is met separately.
TEST(DeviceIconWidget, ChoosesTheSvgOnlyWhenTheFileExistsAndParses) {
  BRILVANE_WIDGET_TEST([] {
    test::TempFolder program;
    test::write_bytes(program / "assets" / "monitor_strip.svg", BLEED_TEST_SVG);
    test::write_bytes(program / "assets" / "desktop_ambient_lights.svg", "not a picture");
    test::write_bytes(program / "assets" / "wireless_subdevice.svg", BLEED_TEST_SVG);

    // The files must be written before this point, because the constructor decides between the two
    // forms.
    DeviceIconWidget monitor("monitor_strip", program.path());
    EXPECT_TRUE(monitor.has_svg());
    EXPECT_EQ(monitor.objectName(), "device_card_icon");
    EXPECT_EQ(monitor.size(), QSize(64, 64));
    EXPECT_FALSE(DeviceIconWidget("desk_ambient", program.path()).has_svg()) << "invalid file";
    EXPECT_FALSE(DeviceIconWidget("pc_peripheral", program.path()).has_svg()) << "missing file";
    EXPECT_FALSE(DeviceIconWidget("", program.path()).has_svg()) << "no file for an empty kind";
    // The matching wireless_subdevice.svg does exist in the folder, so the kind alone can be what
    // turns the picture down.
    EXPECT_FALSE(DeviceIconWidget("wireless_subdevice", program.path()).has_svg()) << "a file name is no kind";

    const QImage shown = test::render_widget(monitor);
    // Scaling all 72 units into the 64 pixels would leave a red band about 3.6 pixels wide, which
    // the four corner samples would hit. Green there shows that 4 units were cut from each side.
    for (const QPoint corner : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 63), QPoint(63, 63), QPoint(32, 32)})
      EXPECT_TRUE(test::pixel_near(shown, corner.x(), corner.y(), QColor(0, 255, 0))) << "bleed cut off";
    // Disabled: each shape of the SVG at opacity 0.45, so the red under the green shows faintly.
    monitor.setEnabled(false);
    // Each rectangle is blended separately: 0.45 x 255 = 114.75, taken as alpha 115, first red
    // over the background and then green over that. Fading the finished picture as a whole would
    // leave no red at the centre.
    const QColor faded = test::over(test::over(test::PROBE_BACKGROUND, QColor(255, 0, 0, 115)), QColor(0, 255, 0, 115));
    EXPECT_TRUE(test::pixel_near(test::render_widget(monitor), 32, 32, faded, 2)) << "opacity 0.45";

    // Removing the file later changes nothing: it was read once.
    std::filesystem::remove(program / "assets" / "monitor_strip.svg");
    EXPECT_TRUE(test::pixel_near(test::render_widget(monitor), 32, 32, faded, 2));
  });
}

// With no asset to load, the widget must draw the icon itself. The checks compare channels and use
// wide limits instead of exact colours, since several translucent layers and gradients meet at the
// sampled points.
TEST(DeviceIconWidget, VectorFormPaintsPlateAndPictureDimmedWhenDisabled) {
  BRILVANE_WIDGET_TEST([] {
    test::TempFolder empty_program;
    DeviceIconWidget monitor("monitor_strip", empty_program.path());
    ASSERT_FALSE(monitor.has_svg());
    QImage enabled = test::render_widget(monitor);
    // The top edge's fourth sub-line (x 22 to 27) is green; the plate's corner stays background.
    const QColor strip = enabled.pixelColor(24, 11);
    // Both checks are needed: the first wants a bright pixel, the second wants green clearly ahead
    // of red, which a white or grey pixel would fail.
    EXPECT_GT(strip.green(), 150);
    EXPECT_GT(strip.green(), strip.red() + 60);
    EXPECT_TRUE(test::pixel_near(enabled, 0, 0, test::PROBE_BACKGROUND, 1)) << "outside the plate's corner";
    // Inside the monitor's screen: the body gradient over the plate (dark blue-grey).
    const QColor screen = enabled.pixelColor(27, 21);
    EXPECT_GT(screen.blue(), screen.red());
    EXPECT_LT(screen.blue(), 90);

    monitor.setEnabled(false);
    const QColor dimmed = test::render_widget(monitor).pixelColor(24, 11);
    // The same pixel must lose over a quarter of its green once the icon is disabled.
    EXPECT_LT(dimmed.green(), strip.green() * 3 / 4);
    EXPECT_GT(dimmed.green(), dimmed.red()) << "the same colour, fainter";

    // Any other kind is the wireless picture: the status dot at (27, 36) is light cyan.
    DeviceIconWidget other("something", empty_program.path());
    const QColor dot = test::render_widget(other).pixelColor(27, 36);
    EXPECT_GT(dot.blue(), 200);
    EXPECT_GT(dot.green(), 180);
    EXPECT_LT(dot.red(), 150);
  });
}

// Reads the project's own assets folder, so a renamed, missing or unparsable picture fails here,
// with the kind named, instead of silently falling back to the vector form.
TEST(DeviceIconWidget, ShippedPicturesAreValidSvg) {
  BRILVANE_WIDGET_TEST([] {
    for (const char* kind : {"monitor_strip", "desk_ambient", "pc_peripheral", "wireless_sub"})
      EXPECT_TRUE(DeviceIconWidget(kind, std::filesystem::path(BRILVANE_SOURCE_DIR)).has_svg()) << kind;
  });
}

}  // namespace
}  // namespace brilvane
