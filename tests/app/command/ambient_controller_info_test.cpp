// The controller information record and the version normalisation.
#include "app/command/ambient_controller_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ambient_controller_rig.h"

namespace brilvane {
namespace {

using testing::make_ambient_device;

TEST(AmbientControllerInfo, WithoutAnAmbientControllerOnlyConnectedFalseAndFourEdges) {
  // A missing device and a device with another protocol must give the same answer, without any of
  // the default fields.
  for (const auto& device : {std::shared_ptr<const Device>(), testing::make_generic_device()}) {
    EXPECT_EQ(get_ambient_controller_info(device), (Json{{"connected", false}}));
    EXPECT_EQ(_ambient_edge_count(device), 4);
  }
}

TEST(AmbientControllerInfo, EmptyMetadataGivesTheDefaultsInOrder) {
  const auto device = make_ambient_device(Json::object(), "01.002.0003.4");
  // The fourth version part is dropped and leading zeros go, hence 1.2.3. The default for
  // actual_leds is a fixed 1 and is not computed from 31, 17 and 3.
  const Json expected = Json::parse(R"({"connected": true, "firmware_version": "1.2.3", "product_type": 0,
      "allow_user_layout": true, "horizontal_leds": 31, "vertical_leds": 17, "edge_count": 3,
      "install_position": 8, "actual_leds": 1, "has_microphone": true, "has_microphone_known": false})");
  // Comparing the dumped text makes the order of the keys part of the check.
  EXPECT_EQ(get_ambient_controller_info(device).dump(), expected.dump());
  EXPECT_EQ(_ambient_edge_count(device), 3);
}

TEST(AmbientControllerInfo, MetadataValuesAreConvertedClampedOrDefaulted) {
  struct Case {
    Json metadata;
    const char* key;
    Json reported;
  };
  // A count of 0 is treated as not set and gives the default 31, while -5 is clamped to 1. The
  // edge count is held between 3 and 4. The position keeps its low byte instead of being clamped:
  // 300 becomes 44 and -1 becomes 255, and 0 is a valid position. Text that is no number, or null,
  // gives the default.
  const std::vector<Case> cases = {
      {{{"horizontal_leds", 0}}, "horizontal_leds", 31},
      {{{"horizontal_leds", -5}}, "horizontal_leds", 1},
      {{{"horizontal_leds", 300}}, "horizontal_leds", 300},
      {{{"vertical_leds", "12"}}, "vertical_leds", 12},
      {{{"vertical_leds", "many"}}, "vertical_leds", 17},
      {{{"edge_count", 5}}, "edge_count", 4},
      {{{"edge_count", 2}}, "edge_count", 3},
      {{{"install_position", 300}}, "install_position", 44},
      {{{"install_position", -1}}, "install_position", 255},
      {{{"install_position", 0}}, "install_position", 0},
      {{{"install_position", nullptr}}, "install_position", 8},
      {{{"install_position", "left"}}, "install_position", 8},
      {{{"allow_user_layout", 0}}, "allow_user_layout", false},
      {{{"allow_user_layout", 2}}, "allow_user_layout", true},
      {{{"actual_leds", 60}}, "actual_leds", 60},
      {{{"product_type", 1}}, "product_type", 1},
      {{{"has_microphone", false}}, "has_microphone", false},
      {{{"has_microphone_known", true}}, "has_microphone_known", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.metadata.dump());
    EXPECT_EQ(get_ambient_controller_info(make_ambient_device(c.metadata))[c.key], c.reported);
  }
  EXPECT_EQ(_ambient_edge_count(make_ambient_device({{"edge_count", 4}})), 4);
}

TEST(AmbientControllerInfo, VersionNormalisation) {
  // At most three parts are kept, an empty part becomes 0, and numeric parts lose their leading
  // zeros and plus sign. A part that is no number stays text, but "0b" still loses its zero. The
  // 10 in "2.10" is untouched. Values such as null, false and an empty string count as version 0.
  const std::vector<std::pair<Json, std::string>> cases = {
      {"1.2.3", "1.2.3"},
      {"01.002.0003", "1.2.3"},
      {"1.2.3.4", "1.2.3"},
      {"  2.10 ", "2.10"},
      {"1..2", "1.0.2"},
      {"beta.2", "beta.2"},
      {"1.0b.x", "1.b.x"},
      {"007", "7"},
      {"-0", "0"},
      {"+5.-03", "5.-3"},
      {"", "0"},
      {nullptr, "0"},
      {false, "0"},
      {0, "0"},
      {2, "2"},
      {"000", "0"},
  };
  for (const auto& [value, normalised] : cases) {
    EXPECT_EQ(_normalize_controller_version(value), normalised) << value.dump();
  }
}

}  // namespace
}  // namespace brilvane
