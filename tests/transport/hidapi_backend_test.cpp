// The real hidapi back-end on this machine: there may be no HID interface at all, but the calls
// must behave (no crash, honest failures) so the application degrades cleanly without hardware.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>

#include "transport/hid_transport.h"
#include "transport/hidapi_backend.h"

// hidapi's enumeration starts by making a udev context. This definition stands in front of
// libudev's (the program's own symbols come first), so a test can make that step fail inside the
// real library; otherwise it hands over to the real one.
namespace {
std::atomic<bool> fail_udev{false};
std::atomic<int> udev_calls{0};
}  // namespace

extern "C" struct udev* udev_new(void) {
  ++udev_calls;
  if (fail_udev) return nullptr;
  using Real = struct udev* (*)(void);
  static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "udev_new"));
  return real != nullptr ? real() : nullptr;
}

namespace brilvane {
namespace {

TEST(HidapiBackend, OpeningAMissingInterfaceFailsCleanly) {
  HidapiBackend backend;
  if (!backend.available()) GTEST_SKIP() << "hidapi could not initialise on this machine";
  for (const HidEnumerationRecord& record : backend.enumerate(0, 0)) EXPECT_FALSE(record.path.empty());
  EXPECT_EQ(backend.open_path("/dev/hidraw-brilvane-missing"), nullptr);

  HIDTransport transport;  // the process default is hidapi
  EXPECT_FALSE(transport.connect("/dev/hidraw-brilvane-missing"));
  EXPECT_FALSE(transport.is_present());
  EXPECT_THROW(transport.send(std::vector<uint8_t>{0x01}), std::runtime_error);
}

// hidapi answers an empty result and a failed enumeration alike with no list; its error text tells
// them apart. A failure must reach the caller (a live route and the last scan record are kept),
// while "nothing found" is an ordinary empty list.
TEST(HidapiBackend, ErrorTextTellsAFailureFromAnEmptyList) {
  struct Case {
    std::string text;
    std::optional<std::string> failure;
  };
  const Case cases[] = {
      {"No HID devices found in the system.", std::nullopt},
      {"No HID devices with requested VID/PID found in the system.", std::nullopt},
      {"Success", std::nullopt},
      {"", std::nullopt},
      {"Couldn't create udev context", "Couldn't create udev context"},
      {"hid_init failed", "hid_init failed"},
  };
  for (const Case& c : cases) EXPECT_EQ(hidapi_enumeration_failure(c.text), c.failure) << c.text;

  // The real library, asked for ids no device carries, reports "nothing found": an empty list,
  // not an error.
  HidapiBackend backend;
  if (!backend.available()) GTEST_SKIP() << "hidapi could not initialise on this machine";
  std::vector<HidEnumerationRecord> none;
  EXPECT_NO_THROW(none = backend.enumerate(0xFFFE, 0xFFFD));
  EXPECT_TRUE(none.empty());
  EXPECT_NO_THROW(HIDTransport::enumerate_devices(0xFFFE, 0xFFFD));

  // The real library failing: its enumeration gives no list either, and must not read as "none".
  const int calls_before = udev_calls;
  fail_udev = true;
  EXPECT_THROW(
      {
        try {
          backend.enumerate(0, 0);
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "hid enumeration failed: Couldn't create udev context");
          throw;
        }
      },
      std::runtime_error);
  fail_udev = false;
  ASSERT_GT(udev_calls, calls_before) << "the library's udev step was not reached";
  EXPECT_NO_THROW(backend.enumerate(0xFFFE, 0xFFFD)) << "the library works again";
}

}  // namespace
}  // namespace brilvane
