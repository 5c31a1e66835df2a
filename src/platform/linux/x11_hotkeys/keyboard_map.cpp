/*
 * Answers two questions from tables fetched from the X server: which key carries a keysym, and
 * which modifier bit that key sets. The second lookup starts with the first, so a keysym without a
 * key has no modifier either. Both block until the server replies.
 */
#include "platform/linux/x11_hotkeys/keyboard_map.h"

#include <cstdlib>
#include <memory>

#include "platform/linux/x11_hotkeys/virtual_key_keysyms.h"

namespace brilvane::x11 {
namespace {

template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> own(Reply* reply) {
  return {reply, &std::free};
}

}  // namespace

std::optional<xcb_keycode_t> keycode_for_keysym(xcb_connection_t* connection, uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  // The range includes both ends: keycodes 8 to 255 make 248.
  const int count = setup->max_keycode - setup->min_keycode + 1;
  auto reply = own(xcb_get_keyboard_mapping_reply(
      connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, uint8_t(count)),
      nullptr));
  if (!reply || reply->keysyms_per_keycode == 0) return std::nullopt;
  const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
  const int total = xcb_get_keyboard_mapping_keysyms_length(reply.get());
  const uint32_t wanted = lower_keysym(keysym);
  for (int i = 0; i < total; ++i) {
    if (keysyms[i] != 0 && lower_keysym(keysyms[i]) == wanted) {
      // The table is flat, with a fixed number of keysyms per keycode: with 7 each and a lowest
      // keycode of 8, index 212 is in row 30 and gives keycode 38.
      return xcb_keycode_t(setup->min_keycode + i / reply->keysyms_per_keycode);
    }
  }
  return std::nullopt;
}

std::optional<uint16_t> modifier_mask_for_keysym(xcb_connection_t* connection, uint32_t keysym) {
  const auto keycode = keycode_for_keysym(connection, keysym);
  if (!keycode) return std::nullopt;
  auto reply = own(
      xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
  if (!reply) return std::nullopt;
  const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
  const int per_modifier = reply->keycodes_per_modifier;
  for (int modifier = 0; modifier < 8; ++modifier) {
    for (int slot = 0; slot < per_modifier; ++slot) {
      // Rows come in mask bit order, Shift, Lock, Control, then Mod1 to Mod5, so a match in row 3
      // gives 0x08, the Mod1 bit.
      if (keycodes[modifier * per_modifier + slot] == *keycode) return uint16_t(1u << modifier);
    }
  }
  return std::nullopt;
}

}  // namespace brilvane::x11
