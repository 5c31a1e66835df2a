// The status bar's texts as pure functions: the log marquee's scrolling and the summary line.
#include "ui/window/status_summary.h"

#include <gtest/gtest.h>

#include "ui/text/text_catalog.h"

namespace brilvane {
namespace {

TEST(StatusMarquee, EmptyLogShowsNothingAndKeepsTheOffset) {
  const MarqueeFrame frame = marquee_step(QString(), 7);
  EXPECT_TRUE(frame.text.isEmpty());
  EXPECT_EQ(frame.offset, 7);
}

TEST(StatusMarquee, ScrollsOneCharacterPerTickThroughTheGapAndWraps) {
  const QString line = "[12:00:01] Power ON";  // 19 characters: a cycle of 23 with the gap
  ASSERT_EQ(line.size(), 19);
  MarqueeFrame frame = marquee_step(line, 0);
  // The first tick after the first line shows the text from its second character on, doubled.
  EXPECT_EQ(frame.offset, 1);
  EXPECT_EQ(frame.text, line.mid(1) + "    " + line + "    ");
  int offset = 0;
  for (int tick = 0; tick < 23; ++tick) offset = marquee_step(line, offset).offset;
  EXPECT_EQ(offset, 0) << "23 ticks bring the offset back";
  frame = marquee_step(line, 20);  // into the gap: the window wraps around to the text
  EXPECT_EQ(frame.text, QString("  ") + line + "    ");
}

TEST(StatusMarquee, ShowsAtMost120CharactersOfTheDoubledText) {
  const QString line = QString(200, QChar('x'));
  const MarqueeFrame frame = marquee_step(line, 0);
  EXPECT_EQ(frame.text.size(), MARQUEE_WIDTH);
  EXPECT_EQ(frame.text, QString(120, QChar('x')));
  const MarqueeFrame end = marquee_step(line, 198);  // 199: the last 'x', the gap, then the text again
  EXPECT_EQ(end.text, "x    " + QString(115, QChar('x')));
}

TEST(StatusMarquee, ANewShorterTextGoesOnModuloItsLengthNeverFromTheStart) {
  // A new line replaced the text while the offset stood beyond the new text's length.
  const MarqueeFrame frame = marquee_step("abc", 50);  // cycle of 7: (50 mod 7 + 1) mod 7 = 2
  EXPECT_EQ(frame.offset, 2);
  EXPECT_EQ(frame.text, "c    abc    ");
}

TEST(StatusMarquee, CountsCharactersNotUtf16Units) {
  // A character outside the basic plane counts once and is never cut in half.
  const QString line = QString::fromUtf8("a\U0001F600b");
  ASSERT_EQ(line.size(), 4);
  const MarqueeFrame frame = marquee_step(line, 0);
  EXPECT_EQ(frame.text, QString::fromUtf8("\U0001F600b    a\U0001F600b    "));
  EXPECT_EQ(marquee_step(line, 1).text, QString::fromUtf8("b    a\U0001F600b    "));
  EXPECT_EQ(marquee_step(line, 6).offset, 0);  // a cycle of 7 characters
}

class StatusSummary : public ::testing::Test {
 protected:
  const TextTable& english = I18N().at("en-US");
};

TEST_F(StatusSummary, StoppedFullBuildPieceByPiece) {
  StatusSummaryInput input = status_summary_input(Json{{"source", "auto"}, {"backend", "none"}},
                                                  Json{{"hid_connected", false}}, /*openrgb_in_build=*/true);
  input.mode_caption = "Screen";
  EXPECT_EQ(status_summary_text(input, english).toStdString(),
            "FPS  0.0   State: Stopped   Mode: Screen   Capture: auto->none   HID: Off[0/0,f0]      OpenRGB: Off");
}

TEST_F(StatusSummary, WithoutOpenRgbEndsWithTheBracketAndThreeSpaces) {
  StatusSummaryInput input = status_summary_input(Json::object(), Json{{"openrgb_connected", true}},
                                                  /*openrgb_in_build=*/false);
  input.mode_caption = "ALL-Music";
  input.running = true;
  input.fps = 29.97;
  EXPECT_EQ(status_summary_text(input, english).toStdString(),
            "FPS 30.0   State: Running   Mode: ALL-Music   Capture: auto->none   HID: Off[0/0,f0]   ");
}

// The last rate measured before the output stopped is no rate of a stopped output.
TEST_F(StatusSummary, AStoppedOutputShowsNoRate) {
  StatusSummaryInput input;
  input.fps = 30.1;
  EXPECT_TRUE(status_summary_text(input, english).startsWith("FPS  0.0   State: Stopped"));
}

TEST_F(StatusSummary, ReadsTheStatusRecordsLeniently) {
  struct Case {
    Json capture;
    Json transport;
    std::string expected_tail;  // from "Capture" on
  };
  const std::vector<Case> cases = {
      {Json{{"source", "dxgi"}, {"backend", "x11_shm"}},
       Json{{"hid_connected", true}, {"identified", 2}, {"filtered", 1}, {"failed", 3}, {"openrgb_connected", true}},
       "Capture: dxgi->x11_shm   HID: On[2/1,f3]      OpenRGB: On"},
      // The back-end is named by the X11 path it runs on.
      {Json{{"source", "auto"}, {"backend", "dxcam"}}, Json::object(), "Capture: auto->X11 SHM   HID: Off[0/0,f0]      OpenRGB: Off"},
      {Json{{"source", "auto"}, {"backend", "mss-wgc fallback"}}, Json::object(),
       "Capture: auto->X11 GetImage   HID: Off[0/0,f0]      OpenRGB: Off"},
      {Json{{"source", "gdi"}, {"backend", "mss-gdi"}}, Json::object(),
       "Capture: gdi->X11 GetImage   HID: Off[0/0,f0]      OpenRGB: Off"},
      // Fractions are truncated; a missing or unreadable count is 0; a non-text source is shown as it is.
      {Json{{"source", 1}},
       Json{{"hid_connected", 1}, {"identified", 2.9}, {"filtered", "x"}, {"failed", -1.5}},
       "Capture: 1->none   HID: On[2/0,f-1]      OpenRGB: Off"},
      // A server being waited for; connected wins over a stale waiting flag.
      {Json::object(), Json{{"openrgb_waiting", true}}, "HID: Off[0/0,f0]      OpenRGB: Waiting"},
      {Json::object(), Json{{"openrgb_connected", true}, {"openrgb_waiting", true}}, "HID: Off[0/0,f0]      OpenRGB: On"},
      // A record that is no object at all takes every default.
      {Json::array(), Json("broken"), "Capture: auto->none   HID: Off[0/0,f0]      OpenRGB: Off"},
  };
  for (const Case& c : cases) {
    StatusSummaryInput input = status_summary_input(c.capture, c.transport, /*openrgb_in_build=*/true);
    input.mode_caption = "Scene";
    const std::string summary = status_summary_text(input, english).toStdString();
    EXPECT_TRUE(summary.ends_with(c.expected_tail)) << summary;
  }
}

TEST_F(StatusSummary, RatesOfAHundredOrMoreTakeFiveCharacters) {
  StatusSummaryInput input;
  input.running = true;
  input.fps = 120.0;
  EXPECT_TRUE(status_summary_text(input, english).startsWith("FPS 120.0   State: Running"));
  input.fps = 7.25;
  EXPECT_TRUE(status_summary_text(input, english).startsWith("FPS  7.2   "));
}

TEST_F(StatusSummary, UsesTheActiveLanguagesWords) {
  StatusSummaryInput input;
  input.openrgb_on = true;
  const QString chinese = status_summary_text(input, I18N().at("zh-CN"));
  const TextTable& t = I18N().at("zh-CN");
  EXPECT_TRUE(chinese.contains(t.text("summary_status") + ": " + t.text("stopped"))) << chinese.toStdString();
  EXPECT_TRUE(chinese.endsWith(t.text("summary_openrgb") + ": " + t.text("on"))) << chinese.toStdString();
}

}  // namespace
}  // namespace brilvane
