#include <gtest/gtest.h>

#include "app/settings/factory_settings.h"
#include "support/source_tree.h"
#include "utils/json_text.h"
#include "utils/text_file.h"

namespace brilvane {
namespace {

TEST(FactorySettings, DocumentKeepsItsKeyOrder) {
  const Json doc = factory_settings_document();
  std::vector<std::string> keys;
  for (const auto& [key, value] : doc.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"language", "target_fps", "max_leds", "screen_size",
                                             "edge_sample_ratio", "default_mode", "brightness", "speed", "hid",
                                             "openrgb", "capture", "group_led_hints", "machine_id",
                                             "tawk_chat_url", "ui", "update", "feedback"}));
  // Reals stay reals when written.
  const std::string text = dump_json_text(factory_settings_document());
  EXPECT_NE(text.find("\"brightness\": 1.0,"), std::string::npos);
  EXPECT_NE(text.find("\"gamma\": 2.8\n"), std::string::npos);
}

TEST(FactorySettings, ShippedDefaultDocumentIsTheFactoryDocument) {
  const auto shipped = test::source_config_dir() / "default_settings.json";
  const auto text = read_utf8_file(shipped);
  ASSERT_TRUE(text) << shipped;
  const auto doc = parse_json_text(*text);
  ASSERT_TRUE(doc);
  // Same keys, values, types and order.
  EXPECT_EQ(dump_json_text(*doc), dump_json_text(factory_settings_document()));
}

}  // namespace
}  // namespace brilvane
