// The real hidapi back-end on this machine: there may be no HID interface at all, but the calls
// must behave (no crash, honest failures) so the application degrades cleanly without hardware.
#include <gtest/gtest.h>

#include "transport/hid_transport.h"
#include "transport/hidapi_backend.h"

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

}  // namespace
}  // namespace brilvane
