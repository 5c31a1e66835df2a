// The device scan's summary lines as a pure function of one status reading and one scan record.
#include "ui/modes/scan_summary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brilvane {
namespace {

using ::testing::ElementsAre;

// Feeds hand-built status maps and match rows to the two formatting functions and compares the
// finished text. The status may lack keys or hold null or a number where text is usual, and the
// scan record may be null. Whole lists of lines are compared, so wording, order and the absence of
// optional lines are all checked.
HidScanMatch match_row(int vendor, int product, int usage_page) {
  HidScanMatch row;
  row.vendor_id = vendor;
  row.product_id = product;
  row.usage_page = usage_page;
  return row;
}

TEST(ScanSummary, CandidateRowsInUpperCaseHexWithFourDigits) {
  EXPECT_EQ(hid_candidate_text(match_row(0x1A86, 0x2107, 0xFF00)), "1A86:2107@0xFF00");
  EXPECT_EQ(hid_candidate_text(match_row(0x4D2, 0x10, 0x1)), "04D2:0010@0x0001");
  // Four digits are a minimum width, not a limit: 0x4D2 is padded to 04D2, while 0x12345 keeps its
  // five digits.
  EXPECT_EQ(hid_candidate_text(match_row(0x12345, 0, 0)), "12345:0000@0x0000");
}

TEST(ScanSummary, EmptyStatusGivesTheCounterLineWithZerosAndTheDeviceCount) {
  EXPECT_THAT(scan_summary_lines(Json::object(), nullptr, 1),
              ElementsAre("HID scan: enumerated=0 filtered=0 identified=0 failed=0 connected=no",
                          "Scanned 1 physical device(s)"));
}

TEST(ScanSummary, EveryLineInItsOrder) {
  HidScanInfo info;
  // Six rows, products 2100 to 2105, but the expected candidate line stops after the fourth.
  for (int i = 0; i < 6; ++i) info.matched.push_back(match_row(0x1A86, 0x2100 + i, 0xFF00));
  const Json status = {{"enumerated", 9},
                       {"filtered", 6},
                       {"identified", 1},
                       {"failed", 2},
                       {"hid_connected", true},
                       {"last_identify_error", "  timeout  "},
                       {"last_identify_rx_hex", " 5a 01 "},
                       {"controller_has_microphone", false},
                       {"last_mic_status_error", "busy"}};
  // The spaces around the error and the received bytes are trimmed. One device was identified, so
  // the error is worded as a warning.
  EXPECT_THAT(scan_summary_lines(status, &info, 3),
              ElementsAre("HID scan: enumerated=9 filtered=6 identified=1 failed=2 connected=yes",
                          "HID candidates: 1A86:2100@0xFF00 | 1A86:2101@0xFF00 | 1A86:2102@0xFF00 | 1A86:2103@0xFF00",
                          "HID probe warning: timeout", "HID identify rx: 5a 01", "Controller microphone: no",
                          "Controller microphone read warning: busy", "Scanned 3 physical device(s)"));
}

TEST(ScanSummary, IdentifyErrorWordingAndOptionalLines) {
  struct Case {
    Json status;
    std::vector<std::string> middle;  // the lines between the counter line and the device count
  };
  // The same error text is an error when nothing was identified and a warning when two devices
  // were. Blank text and null give no line, and the number 17 is printed as text.
  const Case cases[] = {
      {{{"identified", 0}, {"last_identify_error", "no reply"}}, {"HID identify error: no reply"}},
      {{{"identified", 2}, {"last_identify_error", "no reply"}}, {"HID probe warning: no reply"}},
      {{{"last_identify_error", "   "}, {"last_identify_rx_hex", ""}}, {}},
      {{{"controller_has_microphone", nullptr}, {"last_mic_status_error", nullptr}}, {}},
      {{{"controller_has_microphone", true}}, {"Controller microphone: yes"}},
      {{{"last_identify_rx_hex", 17}}, {"HID identify rx: 17"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = scan_summary_lines(c.status, nullptr, 0);
    // Must stop the test here: with fewer than two lines, the range taken below, without the first
    // and last, would be invalid.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "Scanned 0 physical device(s)");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end() - 1), c.middle) << c.status.dump();
  }
}

TEST(ScanSummary, NoMatchRowsNoCandidateLine) {
  HidScanInfo info;
  // A record without rows gives the same lines as no record at all.
  const std::vector<std::string> lines = scan_summary_lines({{"hid_connected", false}}, &info, 2);
  EXPECT_THAT(lines, ElementsAre("HID scan: enumerated=0 filtered=0 identified=0 failed=0 connected=no",
                                 "Scanned 2 physical device(s)"));
}

}  // namespace
}  // namespace brilvane
