/*
 * Provides a registrar that refuses each registration and reports no presses, so callers can use
 * the same interface without a special case. The reason text given to the factory is stored and
 * returned unchanged by `unavailable_reason`, and the caller owns the object.
 */
#include "platform/hotkey_registrar.h"

namespace brilvane {
namespace {

class UnavailableHotkeyRegistrar final : public HotkeyRegistrar {
 public:
  explicit UnavailableHotkeyRegistrar(std::string reason) : reason_(std::move(reason)) {}
  bool available() const override { return false; }
  std::string unavailable_reason() const override { return reason_; }
  bool register_hotkey(uintptr_t, int, uint32_t, uint32_t) override { return false; }
  void unregister_hotkey(uintptr_t, int) override {}
  std::optional<int> hotkey_pressed(std::string_view, const void*) override { return std::nullopt; }

 private:
  std::string reason_;
};

}  // namespace

std::unique_ptr<HotkeyRegistrar> make_unavailable_hotkey_registrar(std::string reason) {
  return std::make_unique<UnavailableHotkeyRegistrar>(std::move(reason));
}

}  // namespace brilvane
