/*
 * Checks how hot-key notation becomes modifier bits and a key code, along with the name table, the
 * configuration reader and the upper-casing. The parser returns either a parsed hot-key or an
 * error text, so each test establishes which one it holds before reading it.
 */
#include "utils/hotkey_text.h"

#include <gtest/gtest.h>

#include <set>

namespace brilvane {
namespace {

TEST(HotkeyText, KeyNameTableHasFiftyOneDistinctNames) {
  ASSERT_EQ(KEY_NAME_TO_VK.size(), 51u);
  // A set drops duplicates, so it has 51 members only if no name is repeated.
  std::set<std::string> names;
  for (const auto& entry : KEY_NAME_TO_VK) names.insert(entry.first);
  EXPECT_EQ(names.size(), 51u);
  EXPECT_EQ(KEY_NAME_TO_VK.front().first, "UP");
  EXPECT_EQ(KEY_NAME_TO_VK.back(), (std::pair<std::string, uint32_t>{"Z", 0x5A}));
}

TEST(HotkeyText, ParsesTheNotation) {
  struct Case {
    const char* text;
    uint32_t mods;
    uint32_t vk;
  };
  // 0x4000 is in each result; Alt adds 1, Control 2, Shift 4 and Win 8, so Ctrl+Alt+Shift gives
  // 0x4007. A repeated modifier counts once and an unknown one such as Hyper is passed over. A
  // single character outside the table gives its upper-case code, é becoming 0xC9.
  const Case cases[] = {
      {"Ctrl+Alt+P", 0x4003, 0x50},
      {"ctrl - alt - up", 0x4003, 0x26},
      {"Ctrl+Alt+Shift+1", 0x4007, 0x31},
      {"Win+Space", 0x4008, 0x20},
      {"P", 0x4000, 0x50},
      {"a", 0x4000, 0x41},
      {"Alt+Ctrl+Ctrl+P", 0x4003, 0x50},
      {"Super+Meta+Esc", 0x4008, 0x1B},
      {"Control+Escape", 0x4002, 0x1B},
      {"Ctrl+Hyper+P", 0x4002, 0x50},
      {"Ctrl+Alt+Minus", 0x4003, 0xBD},
      {"Shift+plus", 0x4004, 0xBB},
      {"Ctrl+Alt+,", 0x4003, 0x2C},
      {"ctrl+é", 0x4002, 0xC9},
      {"  Ctrl ++ Alt + PageDown ", 0x4003, 0x22},
  };
  for (const Case& c : cases) {
    const auto parsed = _parse_hotkey(c.text);
    ASSERT_TRUE(std::holds_alternative<ParsedHotkey>(parsed))
        << c.text << ": " << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<ParsedHotkey>(parsed), (ParsedHotkey{c.mods, c.vk})) << c.text;
  }
}

TEST(HotkeyText, ReportsTheTwoErrors) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The last non-empty part is taken as the key. A "-" is a separator, so "Ctrl+Alt+-" ends in
  // ALT, which names no key.
  const Case cases[] = {
      {"", "empty_hotkey"},
      {" + - + ", "empty_hotkey"},
      {"Ctrl+Alt+-", "unknown_key: ALT"},
      {"Ctrl+Alt", "unknown_key: ALT"},
      {"Ctrl", "unknown_key: CTRL"},
      {"ctrl+alt+f1", "unknown_key: F1"},
      {"Page Up", "unknown_key: PAGE UP"},
  };
  for (const Case& c : cases) {
    const auto parsed = _parse_hotkey(c.text);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.text;
    EXPECT_EQ(std::get<std::string>(parsed), c.error) << c.text;
  }
}

TEST(HotkeyText, ReadsAConfigurationLeniently) {
  const HotkeyConfig full = read_hotkey_config(
      Json::parse(R"({"enabled": false, "bindings": {"toggle_power": "Ctrl+Alt+P", "a": 5}})"));
  EXPECT_FALSE(full.enabled);
  EXPECT_EQ(full.bindings, (HotkeyBindings{{"toggle_power", "Ctrl+Alt+P"}, {"a", "5"}}));

  // Without usable members the reader falls back to enabled with no bindings, and does not throw.
  for (const char* text : {"{}", "null", "[1]", R"({"bindings": []})"}) {
    const HotkeyConfig config = read_hotkey_config(Json::parse(text));
    EXPECT_TRUE(config.enabled) << text;
    EXPECT_TRUE(config.bindings.empty()) << text;
  }
}

TEST(HotkeyText, UpperCasesUnicodeAndKeepsInvalidBytes) {
  EXPECT_EQ(upper_text("ctrl+é+ж"), "CTRL+É+Ж");
  // The literal is split because a hex escape takes in all hex digits that follow, and "b" is one.
  EXPECT_EQ(upper_text("a\xff"
                       "b"),
            "A\xff"
            "B");
}

}  // namespace
}  // namespace brilvane
