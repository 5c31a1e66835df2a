#pragma once
// A scripted hot-key registrar and native event host: registrations are recorded and refused for
// chosen combinations; a "fake_hotkey" event carries a FakeHotkeyMessage.
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "utils/global_hotkeys.h"

namespace brilvane::testing {

inline constexpr const char* FAKE_EVENT_TYPE = "fake_hotkey";

struct FakeHotkeyMessage {
  bool is_hotkey = true;
  int id = 0;
};

class FakeHotkeyRegistrar : public HotkeyRegistrar {
 public:
  struct Call {
    bool registering;
    uintptr_t window;
    int id;
    uint32_t mods;
    uint32_t vk;
    friend bool operator==(const Call&, const Call&) = default;
  };

  bool is_available = true;
  std::set<std::pair<uint32_t, uint32_t>> refused;  // (mods, vk) the system refuses
  std::vector<Call> calls;

  bool available() const override { return is_available; }
  std::string unavailable_reason() const override { return is_available ? "" : "no X11 display"; }
  bool register_hotkey(uintptr_t window, int id, uint32_t mods, uint32_t vk) override {
    calls.push_back({true, window, id, mods, vk});
    return !refused.contains({mods, vk});
  }
  void unregister_hotkey(uintptr_t window, int id) override {
    calls.push_back({false, window, id, 0, 0});
  }
  std::optional<int> hotkey_pressed(std::string_view event_type, const void* message) override {
    if (event_type != FAKE_EVENT_TYPE) return std::nullopt;
    const auto* hotkey = static_cast<const FakeHotkeyMessage*>(message);
    if (!hotkey->is_hotkey) return std::nullopt;
    return hotkey->id;
  }
};

// Records installs and removals of the manager's native event filter.
class FakeNativeEventHost : public NativeEventHost {
 public:
  GlobalHotkeyManager* filter = nullptr;
  int installs = 0;
  int removals = 0;

  void install_native_event_filter(GlobalHotkeyManager& manager) override {
    filter = &manager;
    ++installs;
  }
  void remove_native_event_filter(GlobalHotkeyManager&) override {
    filter = nullptr;
    ++removals;
  }
};

}  // namespace brilvane::testing
