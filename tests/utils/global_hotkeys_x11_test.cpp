// Global hot-keys against a real X server (the test script's Xvfb): grabs made by the registrar,
// key presses injected through XTest from a second client.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include "platform/linux/x11_hotkeys/keyboard_map.h"
#include "platform/linux/x11_hotkeys/x11_hotkey_registrar.h"
#include "support/fake_hotkey_registrar.h"
#include "support/required_service.h"
#include "support/sample_hotkeys.h"
#include "support/x11_client.h"
#include "utils/global_hotkeys.h"

namespace brilvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// These are X keysyms, the values the typing client sends, not the virtual-key codes that bindings
// are registered with.
constexpr uint32_t kControl = 0xffe3;  // Control_L
constexpr uint32_t kAlt = 0xffe9;      // Alt_L
constexpr uint32_t kNumLock = 0xff7f;
constexpr uint32_t kCapsLock = 0xffe5;


// Another client's passive grab of Ctrl+Alt+P; false when the server refuses it.
bool grab_ctrl_alt_p(const testing::X11Client& client) {
  // The check waits for the server's answer: null means the grab was accepted, and an error
  // belongs to the caller, who frees it. The key code is used without a test, so the layout must
  // have a "p".
  xcb_generic_error_t* error = xcb_request_check(
      client.handle(),
      xcb_grab_key_checked(client.handle(), 0, client.root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                           *x11::keycode_for_keysym(client.handle(), 'p'), XCB_GRAB_MODE_ASYNC,
                           XCB_GRAB_MODE_ASYNC));
  std::free(error);
  return error == nullptr;
}

// Two connections play two programs: grabber_ holds the grabs and receives their events, typist_
// injects the keys. Both are declared before the registrar and the manager, which depend on the
// grabber's connection.
class X11HotkeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the registrar is built, since that works on the grabber's connection.
    BRILVANE_NEEDS_SERVICE(!grabber_.connected() || !typist_.connected(),
                           "no X server (DISPLAY unset or unreachable); run under scripts/test.sh");
    registrar_ = std::make_unique<X11HotkeyRegistrar>(grabber_.handle(), grabber_.root());
    manager_ = std::make_unique<GlobalHotkeyManager>(
        host_, *registrar_, [this](const std::string& action) { actions_.push_back(action); });
  }
  void TearDown() override {
    // The manager goes first, because it releases its keys through the registrar. Both pointers
    // are still null if SetUp stopped early, and reset() then does nothing.
    manager_.reset();
    registrar_.reset();
  }

  // Types the combination and hands every event the grabbing client received to the manager.
  // Returns how many of them it handled.
  int type_combo(std::initializer_list<uint32_t> keysyms) {
    EXPECT_TRUE(typist_.type_combo(keysyms));
    return deliver();
  }
  void tap(uint32_t keysym) { type_combo({keysym}); }
  int deliver() {
    // Polling does not wait for events, so the grabber is synchronised with the server before the
    // queue is drained.
    grabber_.sync();
    int handled = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(grabber_.handle())) {
      handled += manager_->native_event_filter(XCB_EVENT_TYPE, event) ? 1 : 0;
      // xcb hands each event over to the caller, who has to free it.
      std::free(event);
    }
    return handled;
  }

  testing::X11Client grabber_;
  testing::X11Client typist_;
  testing::FakeNativeEventHost host_;
  std::unique_ptr<X11HotkeyRegistrar> registrar_;
  std::unique_ptr<GlobalHotkeyManager> manager_;
  std::vector<std::string> actions_;
};

TEST_F(X11HotkeysTest, BindingFiresItsActionOnce) {
  ASSERT_THAT(manager_->start(true, testing::kSampleHotkeys), IsEmpty());
  EXPECT_EQ(manager_->binds().size(), 7u);
  // Typing the combination causes presses and releases, of which exactly one may count as the
  // hot-key.
  EXPECT_EQ(type_combo({kControl, kAlt, 'p'}), 1);
  EXPECT_EQ(type_combo({kControl, kAlt, 0xff54}), 1);  // Down
  EXPECT_THAT(actions_, ElementsAre("toggle_power", "brightness_down"));
  EXPECT_EQ(type_combo({kControl, 'p'}), 0);  // not a bound combination
  EXPECT_EQ(actions_.size(), 2u);
}

TEST_F(X11HotkeysTest, LockKeysDoNotStopHotkeys) {
  ASSERT_THAT(manager_->start(true, testing::kSampleHotkeys), IsEmpty());
  tap(kNumLock);
  tap(kCapsLock);
  // Caps Lock has a fixed modifier bit, but Num Lock's depends on the server's mapping and is
  // looked up. If it has none, the mask equals the Caps Lock bit alone and the next check stops
  // the test.
  const uint16_t locks =
      XCB_MOD_MASK_LOCK | x11::modifier_mask_for_keysym(typist_.handle(), kNumLock).value_or(0);
  ASSERT_NE(locks, XCB_MOD_MASK_LOCK) << "Num Lock sets no modifier on this server";
  std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> pointer(
      xcb_query_pointer_reply(typist_.handle(), xcb_query_pointer(typist_.handle(), typist_.root()),
                              nullptr),
      &std::free);
  ASSERT_TRUE(pointer);
  // Without this check the test would also pass when the taps had switched nothing on.
  EXPECT_EQ(pointer->mask & locks, locks) << "both locks are on";
  EXPECT_EQ(type_combo({kControl, kAlt, '2'}), 1);
  // The lock state lives in the server, not in this fixture, so it is switched back for the tests
  // that follow.
  tap(kCapsLock);
  tap(kNumLock);
  EXPECT_THAT(actions_, ElementsAre("mode_music"));
}

TEST_F(X11HotkeysTest, KeyHeldByAnotherClientIsRefusedAndLaterBindingsRegister) {
  // This client has to stay connected throughout the test, as the server drops a client's grabs
  // when its connection closes.
  testing::X11Client other;
  ASSERT_TRUE(grab_ctrl_alt_p(other));
  EXPECT_THAT(manager_->start(true, testing::kSampleHotkeys),
              ElementsAre("toggle_power: register_failed (Ctrl+Alt+P)"));
  ASSERT_EQ(manager_->binds().size(), 6u);
  EXPECT_EQ(manager_->binds()[0].action, "mode_screen");
  // The refused first binding uses up no id, so the second one gets the first id.
  EXPECT_EQ(manager_->binds()[0].hotkey_id, FIRST_HOTKEY_ID);
  EXPECT_EQ(type_combo({kControl, kAlt, '1'}), 1);
  EXPECT_THAT(actions_, ElementsAre("mode_screen"));
}

TEST_F(X11HotkeysTest, StopReleasesTheKeys) {
  ASSERT_THAT(manager_->start(true, testing::kSampleHotkeys), IsEmpty());
  manager_->stop();
  EXPECT_EQ(type_combo({kControl, kAlt, 'p'}), 0);
  EXPECT_THAT(actions_, IsEmpty());
  testing::X11Client other;
  // The server grants the combination to one client at a time, so a successful grab proves that
  // the manager's was given up.
  EXPECT_TRUE(grab_ctrl_alt_p(other)) << "the key is still grabbed";
}

TEST_F(X11HotkeysTest, AutoRepeatedPressIsNoHotkey) {
  // Goes to the registrar directly and feeds it hand-made events, because telling a repeat from a
  // new press depends on timestamps that typed keys would not let the test choose.
  ASSERT_TRUE(registrar_->register_hotkey(0, 7, MOD_NOREPEAT | MOD_CONTROL, 'P'));
  const xcb_keycode_t keycode = *x11::keycode_for_keysym(grabber_.handle(), 'p');
  xcb_key_press_event_t press{};
  press.response_type = XCB_KEY_PRESS;
  press.detail = keycode;
  // The Caps Lock bit is set on purpose: it must be ignored when the state is compared with the
  // registered Control.
  press.state = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_LOCK;
  xcb_key_release_event_t release = press;
  release.response_type = XCB_KEY_RELEASE;
  const auto feed = [&](const auto& event, xcb_timestamp_t time) {
    auto copy = event;
    copy.time = time;
    // Gives the id of the registered hot-key for a genuine press and nothing for any other event.
    return registrar_->hotkey_pressed(XCB_EVENT_TYPE, &copy);
  };
  EXPECT_EQ(feed(press, 1000), 7);
  EXPECT_EQ(feed(press, 1040), std::nullopt);    // held: a detectable auto-repeat
  EXPECT_EQ(feed(release, 1500), std::nullopt);  // the repeat pair: a release and a press at
  EXPECT_EQ(feed(press, 1500), std::nullopt);    // the same time
  EXPECT_EQ(feed(release, 1600), std::nullopt);
  // The release came at 1600, so a press at 2000 is no repeat pair.
  EXPECT_EQ(feed(press, 2000), 7);  // pressed again later: a new press
  EXPECT_EQ(registrar_->hotkey_pressed("windows_generic_MSG", &press), std::nullopt);
  EXPECT_FALSE(registrar_->register_hotkey(0, 8, MOD_NOREPEAT | MOD_CONTROL, 'P'))
      << "one combination, one id";
}

}  // namespace
}  // namespace brilvane
