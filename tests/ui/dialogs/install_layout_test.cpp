/*
 * Checks the rules that turn a controller's install record into values the dialog can show, and
 * the dialog's layout into a request. Position lookup depends on the edge count, so the tables
 * pair valid and foreign positions with each count. Reading a record fills gaps with defaults,
 * clamps numbers and throws on values it cannot convert.
 */
#include "ui/dialogs/install_layout.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "ui/dialogs/install_positions.h"

namespace brilvane {
namespace {

TEST(InstallPositions, TableAndFallbacks) {
  EXPECT_EQ(positions_for_edge(4), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(positions_for_edge(3), (std::vector<int>{8, 9}));
  EXPECT_TRUE(positions_for_edge(5).empty());
  // EXPECT_STREQ compares the characters; EXPECT_EQ on C strings would compare pointers.
  EXPECT_STREQ(POSITION_ITEMS[9].label, "三边 9 - 右上左");
  // A position outside its edge count's list falls back to that list's first entry: with 3 edges,
  // 9 stays 9 but 3 becomes 8.
  const std::vector<std::tuple<int, int64_t, int>> rows = {
      {4, 5, 5}, {4, 9, 0}, {4, 12, 0}, {4, -1, 0}, {3, 9, 9}, {3, 3, 8}, {3, 12, 8}};
  for (const auto& [edge, value, expected] : rows)
    EXPECT_EQ(resolve_install_position(edge, value), expected) << edge << " edges, " << value;
  // Resolving does not normalize the edge count first: 5 has no positions and so no fallback,
  // although normalized_edge_count turns it into 4.
  EXPECT_EQ(resolve_install_position(5, 1), std::nullopt);
  EXPECT_EQ(normalized_edge_count(5), 4);
  EXPECT_EQ(normalized_edge_count(2), 3);
  EXPECT_EQ(normalized_edge_count(-7), 3);
}

TEST(InstallInfo, RecordsAsTheDialogShowsThem) {
  struct Row {
    Json info;
    InstallInfoView expected;
  };
  // A zero count reads as missing and gives the default, while 300 and -4 are clamped to 255 and
  // 1. Position 0 likewise becomes 8, even beside an edge count normalized to 4. Numeric text such
  // as "12" is converted.
  const std::vector<Row> rows = {
      {Json{{"connected", false}}, {}},
      {Json::object(), {}},
      {Json{{"firmware_version", "1.2.3"}, {"horizontal_leds", 40}, {"vertical_leds", 20}, {"edge_count", 4},
            {"install_position", 5}, {"allow_user_layout", false}},
       {QStringLiteral("1.2.3"), false, 40, 20, 4, 5}},
      {Json{{"firmware_version", ""}, {"horizontal_leds", 0}, {"vertical_leds", 0}}, {}},
      {Json{{"horizontal_leds", 300}, {"vertical_leds", -4}}, {QString(), true, 255, 1, 3, 8}},
      {Json{{"edge_count", 5}, {"install_position", 0}}, {QString(), true, 31, 17, 4, 8}},
      {Json{{"edge_count", 2}, {"install_position", 9}}, {QString(), true, 31, 17, 3, 9}},
      {Json{{"horizontal_leds", "12"}, {"firmware_version", 0}}, {QString(), true, 12, 17, 3, 8}},
  };
  for (const Row& row : rows) {
    const InstallInfoView view = read_install_info(row.info);
    EXPECT_EQ(view.firmware_version, row.expected.firmware_version) << row.info.dump();
    EXPECT_EQ(view.allow_user_layout, row.expected.allow_user_layout) << row.info.dump();
    EXPECT_EQ(view.horizontal_leds, row.expected.horizontal_leds) << row.info.dump();
    EXPECT_EQ(view.vertical_leds, row.expected.vertical_leds) << row.info.dump();
    EXPECT_EQ(view.edge_count, row.expected.edge_count) << row.info.dump();
    EXPECT_EQ(view.install_position, row.expected.install_position) << row.info.dump();
  }
  EXPECT_THROW(read_install_info(Json{{"vertical_leds", "many"}}), std::invalid_argument);
  EXPECT_THROW(read_install_info(Json{{"install_position", Json::array({1})}}), std::invalid_argument);
}

TEST(InstallLayout, RequestCarriesEveryField) {
  const InstallLayoutRequest request = install_layout_request({40, 20, 4, 5, false});
  EXPECT_EQ(request.horizontal_leds, 40);
  EXPECT_EQ(request.vertical_leds, 20);
  EXPECT_EQ(request.edge_count, 4);
  EXPECT_EQ(request.install_position, 5);
  EXPECT_FALSE(request.write_layout_counts);
  EXPECT_TRUE(request.resume_install_output);
  // Layouts differing only in the last flag must compare unequal.
  EXPECT_NE((InstallLayout{40, 20, 4, 5, false}), (InstallLayout{40, 20, 4, 5, true}));
}

}  // namespace
}  // namespace brilvane
