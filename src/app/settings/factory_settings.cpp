/*
 * Builds the factory settings as a new JSON object on each call, adding the keys in the order the
 * document is to keep. Nested sections are inserted empty and then filled through a reference to
 * the stored object.
 */
#include "app/settings/factory_settings.h"

namespace brilvane {

Json factory_settings_document() {
  // Built member by member: an initializer list would not guarantee the key order.
  Json doc = Json::object();
  doc["language"] = "system";
  doc["target_fps"] = 30;
  doc["max_leds"] = 1000;
  doc["screen_size"] = Json::array({320, 180});
  doc["edge_sample_ratio"] = 0.1;
  doc["default_mode"] = "rainbow";
  doc["brightness"] = 1.0;
  doc["speed"] = 1.0;

  // The assignment yields the member stored in `doc`, so writes through the reference land in the
  // document. Each section is finished before the next top-level key is added, since an insertion
  // may move the members and leave an older reference dangling.
  Json& hid = doc["hid"] = Json::object();
  // Null keeps the key present while naming no id.
  hid["vid"] = nullptr;
  hid["pid"] = nullptr;
  hid["usage_page"] = nullptr;
  hid["identify_timeout_ms"] = 60;
  hid["auto_identify_limit"] = 4;

  Json& openrgb = doc["openrgb"] = Json::object();
  openrgb["host"] = "127.0.0.1";
  openrgb["port"] = 6742;
  openrgb["auto_start"] = true;
  openrgb["executable_path"] = "/usr/bin/openrgb";
  openrgb["swap_rb"] = false;
  openrgb["gamma"] = 2.8;

  Json& capture = doc["capture"] = Json::object();
  capture["source"] = "auto";
  capture["fps"] = 30;

  Json& hints = doc["group_led_hints"] = Json::object();
  hints["monitor_strip"] = 3;
  hints["wireless_sub"] = 1;

  doc["machine_id"] = "";
  doc["tawk_chat_url"] = "";

  Json& ui = doc["ui"] = Json::object();
  ui["auto_start"] = false;
  ui["auto_start_admin"] = false;
  ui["start_minimized"] = false;
  ui["close_to_minimize"] = true;
  ui["game_fps_opt"] = false;
  ui["control_all_default"] = true;
  ui["global_hotkeys"] = true;
  ui["screen_speed"] = "ultra";
  ui["output_rate_hz"] = 30;
  ui["debug_console"] = false;
  ui["background_theme"] = "aurora";

  Json& update = doc["update"] = Json::object();
  update["manifest_url"] = "";

  // factory_settings_keeping starts from this object and lays the user's own addresses over it.
  Json& feedback = doc["feedback"] = Json::object();
  feedback["formspree_endpoint"] = "";
  feedback["crisp_chat_url"] = "";
  return doc;
}

}  // namespace brilvane
