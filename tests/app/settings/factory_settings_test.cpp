#include <gtest/gtest.h>

#include <filesystem>

#include "app/settings/factory_settings.h"
#include "support/source_tree.h"
#include "transport/openrgb_server_files.h"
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

// The shipped server path is one this system would start (a Windows program path never exists
// here, so the environment notice would always call the server program missing).
TEST(FactorySettings, ShippedServerPathNamesThisSystemsServerProgram) {
  const std::string path = factory_settings_document()["openrgb"]["executable_path"].get<std::string>();
  EXPECT_TRUE(std::filesystem::path(path).is_absolute()) << path;
  EXPECT_TRUE(is_openrgb_server_name(std::filesystem::path(path).filename().string())) << path;
}

}  // namespace
}  // namespace brilvane
