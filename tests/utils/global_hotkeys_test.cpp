/*
 * Checks how GlobalHotkeyManager turns bindings into registered hot-keys and native events into
 * action calls, with fakes for the event host and the registrar. On start the manager parses each
 * binding, asks the registrar for it and keeps the accepted ones with their ids; an incoming
 * message is then matched by id and its action passed to the callback. Refusals and availability
 * have to be set on the fake registrar before start, and its recorded calls are read afterwards.
 */
#include "utils/global_hotkeys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "support/fake_hotkey_registrar.h"
#include "support/sample_hotkeys.h"

namespace brilvane {
namespace {

using ::testing::ElementsAre;
using testing::FAKE_EVENT_TYPE;
using testing::FakeHotkeyMessage;
using testing::FakeHotkeyRegistrar;
using testing::FakeNativeEventHost;
using ::testing::IsEmpty;


// The manager is declared last because it uses the host, the registrar and the action list. It is
// therefore destroyed first, while the fakes its destructor calls still exist.
class GlobalHotkeyManagerTest : public ::testing::Test {
 protected:
  // Returns the filter's verdict, true for handled. The defaults describe a genuine hot-key
  // message, so a test changes just the part it is about.
  bool press(int id, std::string_view type = FAKE_EVENT_TYPE, bool is_hotkey = true) {
    const FakeHotkeyMessage message{is_hotkey, id};
    return manager_.native_event_filter(type, &message);
  }

  FakeNativeEventHost host_;
  FakeHotkeyRegistrar registrar_;
  std::vector<std::string> actions_;
  GlobalHotkeyManager manager_{host_, registrar_,
                               [this](const std::string& action) { actions_.push_back(action); }};
};

TEST_F(GlobalHotkeyManagerTest, DefaultBindingsGetConsecutiveIdsAndDispatch) {
  EXPECT_THAT(manager_.start(true, testing::kSampleHotkeys), IsEmpty());
  ASSERT_EQ(manager_.binds().size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(manager_.binds()[i].hotkey_id, FIRST_HOTKEY_ID + int(i));
    EXPECT_EQ(manager_.binds()[i].action, testing::kSampleHotkeys[i].first);
  }
  // 0x4003 is no-repeat (0x4000) with Control (2) and Alt (1); 0x50 is the key code of P.
  EXPECT_EQ(manager_.binds()[0], (HotkeyBind{"toggle_power", "Ctrl+Alt+P", 0x4003, 0x50, 0xA100}));
  EXPECT_EQ(host_.filter, &manager_);

  EXPECT_TRUE(press(0xA100));
  EXPECT_TRUE(press(0xA106));
  EXPECT_THAT(actions_, ElementsAre("toggle_power", "brightness_down"));
}

TEST_F(GlobalHotkeyManagerTest, RefusedAndUnparsableBindingsUseNoId) {
  registrar_.refused.insert({0x4003, 0x31});
  const HotkeyBindings bindings{
      {"a", "Ctrl+Alt+P"}, {"b", "Ctrl+Alt+1"}, {"c", "Ctrl+F1"}, {"d", ""}, {"e", "Ctrl+Alt+2"}};
  // Ids advance only on success: "a" takes 0xA100, the next three fail, and "e" gets 0xA101. The
  // errors follow the order of the bindings, and one failure does not stop the later ones.
  const auto errors = manager_.start(true, bindings);
  EXPECT_THAT(errors, ElementsAre("b: register_failed (Ctrl+Alt+1)", "c: unknown_key: F1",
                                  "d: empty_hotkey"));
  EXPECT_EQ(manager_.errors(), errors);
  ASSERT_EQ(manager_.binds().size(), 2u);
  EXPECT_EQ(manager_.binds()[0].hotkey_id, 0xA100);
  EXPECT_EQ(manager_.binds()[1], (HotkeyBind{"e", "Ctrl+Alt+2", 0x4003, 0x32, 0xA101}));
}

TEST_F(GlobalHotkeyManagerTest, ReloadReleasesFirstAndReusesTheIds) {
  manager_.set_hwnd(77);
  manager_.start(true, testing::kSampleHotkeys);
  const auto first = manager_.binds();
  // Forgets the calls of the first start, so the 14 counted below are the reload's own: seven
  // releases, then seven registrations.
  registrar_.calls.clear();
  EXPECT_THAT(manager_.reload(true, testing::kSampleHotkeys), IsEmpty());
  EXPECT_EQ(manager_.binds(), first);
  ASSERT_EQ(registrar_.calls.size(), 14u);
  for (size_t i = 0; i < 7; ++i) {
    // The old ids must all be free before the first new registration, as the reload hands out the
    // same ones. A release carries the window and id, with zeros for modifiers and key.
    EXPECT_EQ(registrar_.calls[i], (FakeHotkeyRegistrar::Call{false, 77, 0xA100 + int(i), 0, 0}));
    EXPECT_TRUE(registrar_.calls[7 + i].registering);
  }
  EXPECT_EQ(host_.installs, 2);
  EXPECT_EQ(host_.removals, 1);
}

TEST_F(GlobalHotkeyManagerTest, DisablingAfterAnActivePhaseKeepsTheOldErrors) {
  registrar_.refused.insert({0x4003, 0x50});
  manager_.start(true, testing::kSampleHotkeys);
  const auto errors = manager_.errors();
  ASSERT_EQ(errors.size(), 1u);

  EXPECT_THAT(manager_.start(false, testing::kSampleHotkeys), IsEmpty());
  // The disabled start returns an empty list, yet errors() still gives the refusal from the active
  // phase.
  EXPECT_EQ(manager_.errors(), errors);
  EXPECT_THAT(manager_.binds(), IsEmpty());
  EXPECT_FALSE(manager_.installed());
  EXPECT_EQ(host_.filter, nullptr);
  // 0xA101 was bound until now. An active manager returns true even for an unknown id, so false
  // shows that it no longer looks at messages.
  EXPECT_FALSE(press(0xA101));
  EXPECT_THAT(actions_, IsEmpty());
}

TEST_F(GlobalHotkeyManagerTest, NullWindowIsPassedAsZero) {
  manager_.start(true, {{"a", "P"}});
  ASSERT_EQ(registrar_.calls.size(), 1u);
  EXPECT_EQ(registrar_.calls[0].window, 0u);
}

TEST_F(GlobalHotkeyManagerTest, EventsThatAreNotKnownHotkeys) {
  manager_.start(true, testing::kSampleHotkeys);
  // Each of the three presses differs from a working one in a single respect: the id, the event
  // type or the kind of message.
  EXPECT_TRUE(press(0xB000));                           // a hot-key with an unknown id: handled
  EXPECT_FALSE(press(0xA100, "xcb_generic_event_t"));   // another event type
  EXPECT_FALSE(press(0xA100, FAKE_EVENT_TYPE, false));  // another message
  EXPECT_THAT(actions_, IsEmpty());
}

TEST_F(GlobalHotkeyManagerTest, FailingActionIsNotHandledAndStaysActive) {
  GlobalHotkeyManager manager(host_, registrar_,
                              [](const std::string&) { throw std::runtime_error("widget gone"); });
  manager.start(true, testing::kSampleHotkeys);
  const FakeHotkeyMessage message{true, 0xA100};
  // The exception must not leave the filter, which the platform's event loop calls. It becomes
  // "not handled", and the bindings stay in force.
  EXPECT_FALSE(manager.native_event_filter(FAKE_EVENT_TYPE, &message));
  EXPECT_TRUE(manager.installed());
  EXPECT_EQ(manager.binds().size(), 7u);
}

TEST_F(GlobalHotkeyManagerTest, ActionMayReloadTheHotkeys) {
  // The callback needs the manager before it is constructed, so it goes through a pointer that is
  // set before start.
  GlobalHotkeyManager* self = nullptr;
  std::vector<std::string> seen;
  GlobalHotkeyManager manager(host_, registrar_, [&](const std::string& action) {
    // The reload replaces the bindings while the filter is still dispatching one of them. The
    // action text is read after it, so it must not refer into the replaced list.
    self->reload(true, testing::kSampleHotkeys);
    seen.push_back(action);
  });
  self = &manager;
  manager.start(true, testing::kSampleHotkeys);
  const FakeHotkeyMessage message{true, 0xA102};
  EXPECT_TRUE(manager.native_event_filter(FAKE_EVENT_TYPE, &message));
  EXPECT_THAT(seen, ElementsAre("mode_music"));
}

TEST_F(GlobalHotkeyManagerTest, UnavailableSessionRegistersNothing) {
  registrar_.is_available = false;
  std::vector<std::string> log;
  manager_.set_log_sink([&](const std::string& line) { log.push_back(line); });
  EXPECT_THAT(manager_.start(true, testing::kSampleHotkeys), IsEmpty());
  // An unavailable session is no binding error: the returned list is empty, and the reason goes to
  // the log.
  EXPECT_THAT(log, ElementsAre("[hotkey] global hotkeys unavailable: no X11 display"));
  EXPECT_FALSE(manager_.available());
  EXPECT_EQ(manager_.unavailable_reason(), "no X11 display");
  EXPECT_THAT(registrar_.calls, IsEmpty());
  EXPECT_EQ(host_.installs, 0);
  EXPECT_FALSE(press(0xA100));
  // Stopping a manager that registered nothing must not release anything.
  manager_.stop();
  EXPECT_THAT(registrar_.calls, IsEmpty());
}

TEST_F(GlobalHotkeyManagerTest, EmptyBindingsInstallTheFilterOnly) {
  // The filter goes in even when there is nothing to register.
  EXPECT_THAT(manager_.start(true, {}), IsEmpty());
  EXPECT_TRUE(manager_.installed());
  EXPECT_THAT(registrar_.calls, IsEmpty());
}

TEST_F(GlobalHotkeyManagerTest, DestructionReleasesEverything) {
  {
    GlobalHotkeyManager manager(host_, registrar_, nullptr);
    manager.start(true, {{"a", "P"}});
  }
  EXPECT_EQ(host_.filter, nullptr);
  // The destructor's release is the last call recorded, with window 0 because none was set.
  EXPECT_EQ(registrar_.calls.back(), (FakeHotkeyRegistrar::Call{false, 0, 0xA100, 0, 0}));
}

}  // namespace
}  // namespace brilvane
