// Capture against the test X server: a known picture is painted on the screen and both capture
// paths must bring it back pixel for pixel (this catches channel order and row stride faults).
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "engine/ambient38_mapper.h"
#include "engine/display_metadata.h"
#include "engine/frame_reduction.h"
#include "engine/screen_sampler.h"
#include "platform/linux/x11_getimage/getimage_context.h"
#include "platform/linux/x11_shm/shm_duplication.h"
#include "support/required_service.h"
#include "support/x11_test_screen.h"

namespace brilvane {
namespace {

using testing::X11TestScreen;

// The picture is painted anew for each test, since a test may draw over it or add monitors.
// Expected frames are computed from the picture's formula and not read back from the server, so a
// fault in reading the screen cannot hide in both sides of a comparison.
class X11Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_ = X11TestScreen::connect();
    BRILVANE_NEEDS_SERVICE(!screen_, "no X server on DISPLAY; run under scripts/test.sh (it starts Xvfb)");
    testing::paint_edge_picture(*screen_);
  }

  // The 320 x 180 reduction of the painted picture over `area`.
  ScreenFrame expected_frame(const MonitorRect& area) const {
    const MonitorRect s = screen_->screen();
    // Each index list names the source row or column behind an output pixel, counted from the
    // area's own edge. Adding area.left and area.top turns it into a screen position, while the
    // colour depends on the size of the whole screen; the right half thus gets the right part of
    // the picture.
    const auto rows = reduction_indices(area.height, 180);
    const auto columns = reduction_indices(area.width, 320);
    ScreenFrame frame{320, 180, std::vector<uint8_t>(320 * 180 * 3)};
    for (int i = 0; i < 180; ++i)
      for (int j = 0; j < 320; ++j) {
        const Rgb c = testing::edge_picture_colour(area.left + columns[static_cast<size_t>(j)],
                                                   area.top + rows[static_cast<size_t>(i)], s.width, s.height);
        uint8_t* p = frame.pixel(j, i);
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
      }
    return frame;
  }

  // Two RandR monitors side by side, each half of the screen; false when the server refuses them.
  bool add_two_monitors() {
    const MonitorRect s = screen_->screen();
    // On a 1920 pixel wide screen both halves are 960 wide and the second starts at x = 960. If
    // the first monitor is refused the second is not requested.
    left_ = {0, 0, s.width / 2, s.height};
    right_ = {s.width / 2, 0, s.width / 2, s.height};
    return screen_->add_monitor("BRVLEFT", left_, true) && screen_->add_monitor("BRVRIGHT", right_, false);
  }

  std::unique_ptr<X11TestScreen> screen_;
  MonitorRect left_;
  MonitorRect right_;
};

// Uses a fresh sampler per call, so no frame or open capture path carries over from one source to
// the next.
ScreenFramePtr capture_once(const std::string& source, int display_index = 0) {
  ScreenSampler sampler({320, 180}, 0.1, source, 240);
  sampler.set_display_index(display_index);
  sampler.start();
  ScreenFramePtr frame = sampler.capture();
  const std::string backend = sampler.get_capture_status().backend;
  // Checked so that a correct picture from another backend cannot pass for the requested one. The
  // status uses other names than the source setting: dxgi is reported as dxcam, gdi as mss-gdi.
  EXPECT_EQ(backend, source == "dxgi" ? "dxcam" : "mss-gdi") << sampler.get_capture_status().dxcam_last_error;
  sampler.stop();
  return frame;
}

TEST_F(X11Capture, BothPathsReduceThePaintedScreenAndTheMapperSeesItsEdges) {
  const ScreenFrame expected = expected_frame(screen_->screen());
  Ambient38Mapper mapper(0.1, std::nullopt, 10.0);
  const LedFrame expected_edges = mapper.sample_screen(expected);
  // One LED from each side is enough to show that no edges are swapped or mirrored; the full LED
  // frame is compared for each path below.
  EXPECT_EQ(expected_edges[3], (Rgb{240, 220, 10}));   // right
  EXPECT_EQ(expected_edges[12], (Rgb{220, 20, 30}));   // top
  EXPECT_EQ(expected_edges[22], (Rgb{20, 210, 40}));   // left
  EXPECT_EQ(expected_edges[31], (Rgb{10, 40, 230}));   // bottom
  for (const std::string source : {"dxgi", "gdi"}) {
    const ScreenFramePtr frame = capture_once(source);
    ASSERT_EQ(frame->width, 320);
    // Compares all 320 * 180 * 3 = 172800 bytes, with no tolerance for rounding.
    EXPECT_TRUE(frame->rgb == expected.rgb) << source << " frame differs from the painted picture";
    EXPECT_EQ(mapper.sample_screen(*frame), expected_edges) << source;
  }
}

TEST_F(X11Capture, DuplicationReportsNoNewImageUntilTheScreenChanges) {
  X11ShmDuplicationLayer layer;
  std::shared_ptr<OutputDuplicator> duplicator = layer.open(0);
  EXPECT_EQ(layer.open(0), duplicator) << "a held duplicator is handed back";
  ASSERT_TRUE(duplicator->grab().has_value()) << "the first grab always has an image";
  EXPECT_FALSE(duplicator->grab().has_value());

  screen_->fill({100, 100, 10, 10}, Rgb{1, 2, 3});
  std::optional<ImageView> image;
  // The change reaches the duplicator with some delay, so it is polled up to 200 times with 5 ms
  // pauses, about 1 s.
  for (int attempt = 0; attempt < 200 && !image; ++attempt) {
    image = duplicator->grab();
    if (!image) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(image.has_value()) << "a change is seen";
  // Pixel (105, 105) lies inside the filled square, which covers 100 to 109 both ways. Rows are
  // stepped by row_bytes, which may exceed width * 4.
  const uint8_t* pixel = image->data + 105 * image->row_bytes + 105 * 4;
  // Pixels are stored blue, green, red, so reading bytes 2, 1, 0 gives the colour in the order it
  // was painted.
  EXPECT_EQ((std::vector<uint8_t>{pixel[2], pixel[1], pixel[0]}), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_THROW(layer.open(99), CaptureFailure);
}

TEST_F(X11Capture, PlainContextListsTheScreenFirstAndRefusesAfterClose) {
  X11GetImageContext context;
  const std::vector<MonitorRect> monitors = context.monitors();
  // The whole screen comes first and the monitors after it, so even a single monitor makes two
  // entries.
  ASSERT_GE(monitors.size(), 2u);
  EXPECT_EQ(monitors[0], screen_->screen());
  const Screenshot shot = context.grab({0, 0, 64, 32});
  EXPECT_EQ(shot.width, 64);
  EXPECT_EQ(shot.height, 32);
  EXPECT_GE(shot.row_bytes, 64u * 4);
  // The last pixel of the grab, row 31 and column 63. With unpadded rows of 256 bytes it starts at
  // 31 * 256 + 252 = 8188, and a wrong stride would land elsewhere.
  const uint8_t* last = shot.pixels + 31 * shot.row_bytes + 63 * 4;
  EXPECT_EQ((std::vector<uint8_t>{shot.pixels[2], shot.pixels[1], shot.pixels[0]}), (std::vector<uint8_t>{220, 20, 30}));
  EXPECT_EQ((std::vector<uint8_t>{last[2], last[1], last[0]}), (std::vector<uint8_t>{220, 20, 30}));
  // The context serves only the thread that made it. The exception is caught inside the lambda, as
  // one leaving a thread function would end the process.
  std::thread([&] { EXPECT_THROW(context.grab({0, 0, 8, 8}), CaptureFailure); }).join();
  context.close();
  EXPECT_THROW(context.grab({0, 0, 8, 8}), CaptureFailure);
  EXPECT_EQ(context.monitors(), monitors) << "the list stays readable after close";
}

TEST_F(X11Capture, TwoRandrMonitorsAreListedAndCapturedSeparately) {
  BRILVANE_NEEDS_SERVICE(!add_two_monitors(), "the X server refuses RandR monitors");

  ScreenSampler sampler;
  const std::vector<std::string> labels = sampler.list_displays();
  ASSERT_GE(labels.size(), 2u);
  // The sizes and the second monitor's position assume a test screen of 1920x1080.
  EXPECT_EQ(labels[0], "[0] BRVLEFT | 960x1080 | (0,0) | Primary | BRVLEFT");
  EXPECT_EQ(labels[1], "[1] BRVRIGHT | 960x1080 | (960,0) | Extended | BRVRIGHT");
  EXPECT_EQ(sampler.dxcam_output_map().at(1), 1);

  const ScreenFrame expected = expected_frame(right_);
  for (const std::string source : {"dxgi", "gdi"})
    EXPECT_TRUE(capture_once(source, 1)->rgb == expected.rgb) << source << " did not capture the right monitor";
}

TEST_F(X11Capture, SwitchingBackToADisplayOnTheSharedMemoryPathShowsThatDisplayAgain) {
  BRILVANE_NEEDS_SERVICE(!add_two_monitors(), "the X server refuses RandR monitors");

  // One sampler, as the output loop keeps it; the screen does not change meanwhile.
  ScreenSampler sampler({320, 180}, 0.1, "dxgi", 240);
  sampler.list_displays();
  sampler.start();
  const ScreenFrame expected_left = expected_frame(left_);
  const ScreenFrame expected_right = expected_frame(right_);
  const auto capture_display = [&](int index) {
    sampler.set_display_index(index);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // past the 240 fps rate limit
    ScreenFramePtr frame = sampler.capture();
    EXPECT_EQ(sampler.get_capture_status().backend, "dxcam");
    return frame;
  };
  EXPECT_TRUE(capture_display(0)->rgb == expected_left.rgb);
  EXPECT_TRUE(capture_display(1)->rgb == expected_right.rgb);
  // The unchanged screen may give no new image for the left display, and the sampler's latest
  // frame is then the right one's. Returning that frame would be wrong, so a switch has to bring
  // the left picture back.
  EXPECT_TRUE(capture_display(0)->rgb == expected_left.rgb) << "the right display's frame stayed";
  sampler.stop();
}

TEST_F(X11Capture, EdidOfAnOutputNamesTheDisplayAndGivesItsDiagonal) {
  std::vector<uint8_t> edid(128, 0);
  const uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x0A, 0x56, 0x34, 0x12};
  std::copy(std::begin(header), std::end(header), edid.begin());
  // Width and height in centimetres: the diagonal of 60 by 34 is about 68.96 cm, or 27.15 inches,
  // shown as 27.2in.
  edid[21] = 60;
  edid[22] = 34;
  // The text field of a descriptor is 13 bytes long: 11 characters of name, the newline that ends
  // it and one space of padding.
  const std::string name_descriptor = "BRV Test 27\n ";
  edid[57] = 0xFC;
  std::copy(name_descriptor.begin(), name_descriptor.end(), edid.begin() + 59);
  const std::string output = screen_->set_first_output_edid(edid);
  BRILVANE_NEEDS_SERVICE(output.empty(), "the X server has no RandR output");

  ScreenSampler sampler;
  const std::vector<std::string> labels = sampler.list_displays();
  ASSERT_EQ(labels.size(), 1u);
  // The last field depends on the output's name, which the server chooses, so the label is split
  // at its last separator and that field is compared with a computed code.
  EXPECT_EQ(labels[0].substr(0, labels[0].rfind(" | ")), "[0] BRV Test 27 | 1920x1080 | 27.2in | (0,0) | Primary");
  EXPECT_EQ(labels[0].substr(labels[0].rfind(" | ") + 3), display_code("MONITOR\\BRV1234\\" + output, {}));
}

TEST(X11CaptureWithoutDisplay, DegradesToSyntheticFramesWithAClearStatus) {
  const char* saved = std::getenv("DISPLAY");
  // Copied before setenv, which may invalidate the pointer; afterwards saved only tells whether
  // the variable was set.
  const std::string previous = saved ? saved : "";
  setenv("DISPLAY", ":4711", 1);
  {
    // The inner scope destroys the sampler before DISPLAY is put back.
    ScreenSampler sampler({32, 18}, 0.1, "auto", 30);
    sampler.start();
    const ScreenFramePtr frame = sampler.capture();
    EXPECT_EQ(frame->width, 32);
    const CaptureStatus status = sampler.get_capture_status();
    EXPECT_EQ(status.backend, "mock");
    EXPECT_EQ(status.dxcam_failures, 1);
    EXPECT_EQ(status.dxcam_last_error, "XcbConnectError: cannot open the X display");
    EXPECT_EQ(sampler.list_displays(), std::vector<std::string>{"Display 0"});
  }
  if (saved)
    setenv("DISPLAY", previous.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

}  // namespace
}  // namespace brilvane
