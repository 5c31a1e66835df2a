#pragma once
// Translation of a Windows virtual-key code into the X11 keysym of the same key.
#include <cstdint>

namespace brilvane::x11 {

// The keysym for `vk`: the named keys (arrows, Space, Tab, Enter, Escape, Page Up/Down, Home, End,
// the main keyboard's plus/equals and minus keys), digits and letters by their key; any other code
// is taken as a character code point (Latin-1 keysyms equal their code point, others use X's
// Unicode keysym range). Letters give their lower-case keysym, as keyboard maps list them first.
uint32_t keysym_for_virtual_key(uint32_t vk);

// The lower-case form of a Latin-1 letter keysym; any other keysym unchanged.
uint32_t lower_keysym(uint32_t keysym);

}  // namespace brilvane::x11
