#pragma once
// Reading the X server's keyboard map: the key that produces a keysym and the modifier bit a key
// sets. Each call asks the server (the map can change while the program runs).
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace brilvane::x11 {

// The first keycode whose keysyms include `keysym` (letters in either case); none when no key does
// or the server does not answer.
std::optional<xcb_keycode_t> keycode_for_keysym(xcb_connection_t* connection, uint32_t keysym);

// The modifier mask bit that the key producing `keysym` sets; none when it sets none.
std::optional<uint16_t> modifier_mask_for_keysym(xcb_connection_t* connection, uint32_t keysym);

}  // namespace brilvane::x11
