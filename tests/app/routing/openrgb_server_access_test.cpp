// The environment doctor reaches the OpenRGB transport through an adapter written against the
// transport's operation names; this instantiates it with the real transport and checks each
// mapping against a real server folder and the test SDK server.
#include "utils/openrgb_server_access.h"

#include <gtest/gtest.h>

#include "device_manager_rig.h"
#include "support/temp_folder.h"

namespace brilvane {
namespace {

using testing::DeviceManagerRig;

TEST(OpenRGBServerAccessAdapter, MapsOntoTheTransport) {
  DeviceManagerRig rig;
  test::TempFolder app_folder;
  OpenRGBTransportServices services = rig.services();
  services.app_base_dir = app_folder.path();
  DeviceManager manager({.openrgb_port = rig.port}, services);
  OpenRGBServerAccessFor<OpenRGBTransport> access(*manager.openrgb_transport);

  EXPECT_FALSE(access.find_executable());
  EXPECT_EQ(access.probe_port(), PortProbe::closed);
  EXPECT_FALSE(access.connect(false, true));
  EXPECT_EQ(access.port(), rig.port);
  EXPECT_EQ(access.host_place(), HostPlace::this_machine);
  EXPECT_EQ(access.server_elsewhere(), std::nullopt);
  {
    // A server on the port at another address of this machine than the host's.
    const testing::OpenRGBSdkServer elsewhere({.port = rig.port, .host = "::1"});
    EXPECT_EQ(access.server_elsewhere(), "::1");
  }

  const auto program = app_folder / "third_party" / "OpenRGB" / "openrgb";
  test::write_bytes(program, "#!/bin/sh\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  ASSERT_EQ(access.find_executable(), program.string());
  EXPECT_TRUE(access.is_executable_launchable(program.string()));
  EXPECT_FALSE(access.is_executable_launchable((app_folder / "missing" / "openrgb").string()));

  rig.processes.on_start = [&](const ProcessStartRequest&) { rig.serve_openrgb({"GPU"}); };
  EXPECT_EQ(access.host(), "127.0.0.1");
  EXPECT_EQ(access.try_start_server(), HostPlace::this_machine);
  ASSERT_EQ(rig.processes.starts.size(), 1u);
  EXPECT_EQ(rig.processes.starts[0].executable, program);
  EXPECT_EQ(access.probe_port(), PortProbe::open);
  EXPECT_TRUE(access.connect(false, true));
  EXPECT_TRUE(manager.openrgb_transport->_connected());
}

}  // namespace
}  // namespace brilvane
