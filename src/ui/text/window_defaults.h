#pragma once
// Constants the window reads besides its texts: the global hot-key bindings in force, the capture
// source keys, and the addresses of the feedback form, the support chat and the update manifest.
#include <array>
#include <string>
#include <string_view>

#include "utils/hotkey_text.h"

namespace brilvane {

// The global hot-keys, in registration order. They are not stored in the settings document, so
// these are always the bindings in force; the text "hotkeys_help" describes them.
const HotkeyBindings& DEFAULT_GLOBAL_HOTKEYS();

// The settings document's `ui` key that lists the hot-keys the user was last warned could not be
// registered.
inline constexpr const char* WARNED_HOTKEY_FAILURES_KEY = "hotkey_failures_warned";

// The stored capture-source keys in the item order of every capture-source choice; the first is
// the default. They are the stored names on every platform.
inline constexpr std::array<std::string_view, 4> CAPTURE_SOURCE_KEYS{"auto", "dxgi", "wgc", "gdi"};

// The web form that feedback records are posted to. Empty in this build: records are kept in the
// local feedback log only until a deployment sets the form's address here.
inline constexpr std::string_view FORMSPREE_ENDPOINT = "";

// An address from the environment: the value of BRILVANE_<name> (or QUORVALE_<name>) without white
// space at either end, "" when it is unset.
std::string address_from_environment(const char* name);

// The last fallbacks of the support-chat and update-manifest addresses, after the settings keys:
// BRILVANE_TAWK_URL and BRILVANE_UPDATE_MANIFEST, read once at first use.
const std::string& TAWK_CHAT_URL();
const std::string& UPDATE_MANIFEST_URL();

}  // namespace brilvane
