#include "platform/linux/x11_hotkeys/virtual_key_keysyms.h"

#include <array>
#include <utility>

namespace brilvane::x11 {
namespace {

constexpr std::array<std::pair<uint32_t, uint32_t>, 14> kNamedKeys{{
    {0x26, 0xff52},  // Up
    {0x28, 0xff54},  // Down
    {0x25, 0xff51},  // Left
    {0x27, 0xff53},  // Right
    {0x20, 0x0020},  // space
    {0x09, 0xff09},  // Tab
    {0x0D, 0xff0d},  // Return
    {0x1B, 0xff1b},  // Escape
    {0x21, 0xff55},  // Prior (Page Up)
    {0x22, 0xff56},  // Next (Page Down)
    {0x24, 0xff50},  // Home
    {0x23, 0xff57},  // End
    {0xBB, 0x003d},  // equal: the plus/equals key
    {0xBD, 0x002d},  // minus
}};

}  // namespace

uint32_t lower_keysym(uint32_t keysym) {
  const bool ascii_upper = keysym >= 'A' && keysym <= 'Z';
  const bool latin1_upper = keysym >= 0xC0 && keysym <= 0xDE && keysym != 0xD7;
  return ascii_upper || latin1_upper ? keysym + 0x20 : keysym;
}

uint32_t keysym_for_virtual_key(uint32_t vk) {
  for (const auto& [code, keysym] : kNamedKeys) {
    if (code == vk) return keysym;
  }
  if (vk < 0x100) return lower_keysym(vk);
  return 0x01000000 | vk;
}

}  // namespace brilvane::x11
