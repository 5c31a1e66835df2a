// The preferred display and the capture-source rows as pure functions.
#include "ui/modes/display_choice.h"

#include <gtest/gtest.h>

namespace brilvane {
namespace {

// In these labels the bracketed number equals the position in the full list {A, P, C}. P has one
// field more, the size, so the role is the fifth field there and the fourth in A and C; it cannot
// be found by a fixed field number.
const std::string A = "[0] DP-1 | 1920x1080 | (0,0) | Extended | ABC";
const std::string P = "[1] HDMI-1 | 2560x1440 | 27.0in | (1920,0) | Primary | DEF";
const std::string C = "[2] DP-2 | 1280x1024 | (4480,0) | Extended | GHI";

TEST(PreferredDisplayIndex, RulesInTheirOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> labels;
    Json capture;
    int expected;
  };
  // The order is saved label, saved index, primary display, row 0. Several odd indexes are tried
  // twice because one result alone would prove little: 1.0 with {A, P} gives 1, which could be the
  // index or the primary, but with {A, C} it gives 0, so the index was ignored.
  const Case cases[] = {
      {"empty section: the primary", {A, P}, Json::object(), 1},
      {"no section at all (null)", {A, P}, nullptr, 1},
      {"a section that is no object counts as empty", {A, P, C}, "display_index=2", 1},
      {"the saved label wins over the saved index", {A, P, C}, {{"display_label", C}, {"display_index", 0}}, 2},
      {"the saved label is trimmed", {A, P, C}, {{"display_label", "  " + C + " "}}, 2},
      {"two equal labels: the first", {A, C, C}, {{"display_label", C}}, 1},
      {"a label that no longer matches: the index", {A, P}, {{"display_label", "[0] old"}, {"display_index", 0}}, 0},
      {"an index as text with blanks", {A, C}, {{"display_index", " 1 "}}, 1},
      {"an index out of range, no primary", {A, C}, {{"display_index", 5}}, 0},
      {"a negative index", {A, P}, {{"display_index", -1}}, 1},
      {"a fractional index is ignored", {A, P}, {{"display_index", 1.0}}, 1},
      {"a fractional index, no primary", {A, C}, {{"display_index", 1.0}}, 0},
      {"a boolean index is ignored", {A, C}, {{"display_index", true}}, 0},
      {"text that is no number is passed over", {C, P}, {{"display_index", "two"}}, 1},
      {"an empty label counts as none", {A, P}, {{"display_label", ""}, {"display_index", 0}}, 0},
      {"a label ending in the role counts as primary", {A, "[1] X | 800x600 | (0,0) | Primary"}, Json::object(), 1},
      {"'Primary' elsewhere does not count", {A, "[1] Primary-Screen | 800x600 | Extended"}, Json::object(), 0},
      {"the one placeholder label", {NO_DISPLAY_LABEL}, {{"display_index", 3}}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(preferred_display_index(c.labels, c.capture), c.expected) << c.what;
}

// Keys are compared with their letter case: "gdi" is row 3, but "GDI" is unknown and falls to row
// 0, the same row as "auto".
TEST(CaptureSourceRow, FixedTableElseRowZero) {
  EXPECT_EQ(capture_source_row("auto"), 0);
  EXPECT_EQ(capture_source_row("dxgi"), 1);
  EXPECT_EQ(capture_source_row("wgc"), 2);
  EXPECT_EQ(capture_source_row("gdi"), 3);
  EXPECT_EQ(capture_source_row("GDI"), 0);
  EXPECT_EQ(capture_source_row(""), 0);
  EXPECT_EQ(capture_source_row("x11"), 0);
}

}  // namespace
}  // namespace brilvane
