/*
 * Checks how a display turns into a text label and a record, and how displays are paired with
 * capture outputs. The label tests run a table of rectangles, with and without metadata, through
 * describe_display and compare label, role and index. The map tests build a display-to-output map
 * from two lists, then resolve single indices against hand-written maps, so a fault in building
 * cannot hide one in resolving.
 */
#include "engine/display_list.h"

#include <gtest/gtest.h>

namespace brilvane {
namespace {

TEST(DisplayLabel, FormatsWithAndWithoutMetadata) {
  struct Case {
    int index;
    MonitorRect rect;
    std::optional<DisplayMeta> meta;
    std::string label;
    bool primary;
  };
  // A diagonal above zero prints with one decimal, so 27.0 gives "27.0in" and 23.84 gives
  // "23.8in"; 0.0 drops that part of the label.
  DisplayMeta named{"N", "DP-1", false, "C", 600, 340, 27.0};
  DisplayMeta primary_elsewhere{"Wide", "HDMI-1", true, "WIDE1", 0, 0, 23.84};
  DisplayMeta not_primary_at_origin{"Desk", "DP-2", false, "D2", 0, 0, 0.0};
  // Empty texts count as absent: the name falls back to "Display 3" and the code to the rectangle,
  // 5_6_7_8.
  DisplayMeta empty_texts{"", "DP-3", false, "", 0, 0, 0.0};
  const Case cases[] = {
      {0, {0, 0, 1920, 1080}, std::nullopt, "[0] Display 0 | 1920x1080 | (0,0) | Primary | 0_0_1920_1080", true},
      {1, {-1920, 0, 1920, 1080}, std::nullopt,
       "[1] Display 1 | 1920x1080 | (-1920,0) | Extended | -1920_0_1920_1080", false},
      {0, {-1920, 0, 1920, 1080}, std::nullopt,
       "[0] Display 0 | 1920x1080 | (-1920,0) | Extended | -1920_0_1920_1080", false},
      {1, {1920, 0, 2560, 1440}, named, "[1] N | 2560x1440 | 27.0in | (1920,0) | Extended | C", false},
      {2, {0, -1080, 1920, 1080}, primary_elsewhere,
       "[2] Wide | 1920x1080 | 23.8in | (0,-1080) | Primary | WIDE1", true},
      {0, {0, 0, 1920, 1080}, not_primary_at_origin, "[0] Desk | 1920x1080 | (0,0) | Extended | D2", false},
      {3, {5, 6, 7, 8}, empty_texts, "[3] Display 3 | 7x8 | (5,6) | Extended | 5_6_7_8", false},
  };
  for (const Case& c : cases) {
    // A null pointer means no metadata. The role then comes from the rectangle, and a position of
    // (0,0) means primary; with metadata its flag decides, even at the origin.
    const ListedDisplay listed = describe_display(c.index, c.rect, c.meta ? &*c.meta : nullptr);
    EXPECT_EQ(listed.label, c.label);
    EXPECT_EQ(listed.record.primary, c.primary) << c.label;
    EXPECT_EQ(listed.record.index, c.index);
    EXPECT_EQ(listed.record.width, c.rect.width);
  }
  EXPECT_EQ(short_display_label(1, {0, 0, 1280, 1024}), "[1] Display 1 | 1280x1024");
}

TEST(OutputIndexMap, MatchesSizeAndRoleThenSizeThenAnyFreeOutput) {
  // The first three fields are zero in these records, so the keys of the expected maps can come
  // only from the position in the list.
  auto display = [](int w, int h, bool primary) { return UiDisplayRecord{0, 0, 0, w, h, primary}; };
  struct Case {
    std::vector<UiDisplayRecord> displays;
    std::vector<DuplicationOutput> outputs;
    OutputIndexMap expected;
  };
  // In the second case display 0 takes output 1, which matches size and role, and leaves output 0
  // to display 1 on size alone. In the third no size matches, so free outputs go out in order and
  // display 2 gets no entry. Outputs sharing index 0 serve one display.
  const Case cases[] = {
      {{display(1920, 1080, true), display(2560, 1440, false)},
       {{0, 2560, 1440, false}, {1, 1920, 1080, true}},
       {{0, 1}, {1, 0}}},
      {{display(1920, 1080, false), display(1920, 1080, false)},
       {{0, 1920, 1080, true}, {1, 1920, 1080, false}},
       {{0, 1}, {1, 0}}},
      {{display(800, 600, false), display(800, 600, false), display(800, 600, false)},
       {{0, 1920, 1080, true}, {1, 1280, 1024, false}},
       {{0, 0}, {1, 1}}},
      {{display(1920, 1080, false), display(1920, 1080, false)},
       {{0, 1920, 1080, false}, {0, 1920, 1080, false}},
       {{0, 0}}},
      {{display(1920, 1080, true)}, {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(build_output_index_map(c.displays, c.outputs), c.expected);
}

TEST(OutputIndexMap, ResolvesMappedClampedOrPlainIndex) {
  const std::vector<DuplicationOutput> two{{0, 1920, 1080, true}, {1, 1280, 1024, false}};
  EXPECT_EQ(resolve_output_index(0, {{0, 1}}, two), 1);
  // Display 2 has no entry and is clamped to the last output, 1. With no outputs the index passes
  // through, but a negative one is raised to 0.
  EXPECT_EQ(resolve_output_index(2, {{0, 0}, {1, 1}}, two), 1);
  EXPECT_EQ(resolve_output_index(3, {}, {}), 3);
  EXPECT_EQ(resolve_output_index(-2, {}, {}), 0);
  const std::vector<DuplicationOutput> twins{{0, 1920, 1080, false}, {0, 1920, 1080, false}};
  // The answer is the index both twins carry, 0, and not the list position 1.
  EXPECT_EQ(resolve_output_index(1, {{0, 0}}, twins), 0);
}

}  // namespace
}  // namespace brilvane
