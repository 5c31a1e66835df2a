// Power reports and the PC data channel request.
#include "app/command/ambient_link_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "ambient_controller_rig.h"
#include "support/eventually.h"

namespace brilvane {
namespace {

using testing::AmbientControllerRig;

// Wires InstallMode and AmbientLinkCommands to one rig, so both share its route, control lock,
// worker and link state. The worker is not started here: a test either inspects what was queued or
// sets the endpoint and starts the worker itself.
class LinkCommands : public ::testing::Test {
 protected:
  LinkCommands()
      : install(rig.route(), rig.control_lock, {rig.worker, [] {}, rig.link_state(), [] { return 30; }}, rig.clock),
        commands(rig.route(), rig.control_lock, rig.worker, rig.link_state(), install) {}

  // Reads the reasons in queue order without removing the tasks, and checks on the way that
  // nothing but channel requests is queued. The at() call throws if a task carries no reason.
  std::vector<std::string> queued_reasons() const {
    std::vector<std::string> reasons;
    for (const auto& task : rig.worker.queued_tasks()) {
      EXPECT_EQ(task->label, "ambient_pc_channel");
      reasons.push_back(task->trace_fields.at("reason").get<std::string>());
    }
    return reasons;
  }

  // The order of these members matters: install takes references from the rig, and commands takes
  // install. C++ initialises them in this order and destroys them in reverse.
  AmbientControllerRig rig;
  InstallMode install;
  AmbientLinkCommands commands;
};

TEST_F(LinkCommands, PowerOnKeepsTheModeSignaturePowerOffForgetsIt) {
  // The signature is planted by hand, so its later absence can only come from the power report.
  rig.link._ambient_last_mode_signature.store(std::make_shared<const AmbientModeSignature>(AmbientModeSignature{2, 1, 1}));
  EXPECT_TRUE(commands._send_ambient_power(rig.transport, true));
  EXPECT_TRUE(rig.link._ambient_power_on);
  EXPECT_TRUE(rig.link._ambient_last_mode_signature.load());
  EXPECT_EQ(rig.controller->power(), true);

  EXPECT_TRUE(commands._send_ambient_power(rig.transport, false));
  EXPECT_FALSE(rig.link._ambient_power_on);
  EXPECT_FALSE(rig.link._ambient_last_mode_signature.load());
  EXPECT_EQ(rig.controller->power(), false);
}

TEST_F(LinkCommands, APowerReportThatCannotBeWrittenChangesNothing) {
  // The starting state is the opposite of what the failed power-off would leave, so any change
  // made before a successful write would show.
  rig.link._ambient_power_on = true;
  rig.link._ambient_last_mode_signature.store(std::make_shared<const AmbientModeSignature>());
  EXPECT_FALSE(commands._send_ambient_power(nullptr, false));
  // A closed transport gives false just as a null one does; the transport's exception must not
  // reach the caller.
  rig.transport->disconnect();
  EXPECT_FALSE(commands._send_ambient_power(rig.transport, false));
  EXPECT_TRUE(rig.link._ambient_power_on);
  EXPECT_TRUE(rig.link._ambient_last_mode_signature.load());
}

TEST_F(LinkCommands, ThePowerReportWaitsForTheControlLock) {
  std::unique_lock held(rig.control_lock);
  // A second thread is needed because the control lock is recursive: on the thread that already
  // holds it, the power report would go straight through.
  std::thread blackout([&] { commands._send_ambient_power(rig.transport, false); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_TRUE(rig.controller->requests().empty());
  // Has to come before join(), since the other thread cannot finish while this one holds the lock.
  held.unlock();
  blackout.join();
  EXPECT_EQ(rig.controller->power(), false);
}

TEST_F(LinkCommands, PcChannelRequestsQueueOneTaskEachWithTheReasonCut) {
  commands.request_pc_data_channel_switch("start");
  commands.request_pc_data_channel_switch(std::string(50, 'r'));
  commands.request_pc_data_channel_switch();
  // Three requests leave three tasks, as nothing is merged. The 50 characters are cut to 40, and a
  // call without an argument records an empty reason.
  EXPECT_EQ(queued_reasons(), (std::vector<std::string>{"start", std::string(40, 'r'), ""}));
  const auto task = rig.worker.queued_tasks().front();
  EXPECT_EQ(task->packet_labels, std::vector<std::string>{"0x07"});
  EXPECT_EQ(task->trace_tag, "ambient_channel");
  EXPECT_EQ(_parse_ambient_packet(task->packets.at(0))->command, AMBIENT_CMD_SWITCH_PC_CHANNEL);
}

TEST_F(LinkCommands, TwoQuickRequestsBothReachTheController) {
  // The endpoint is set before the start, so the worker has a transport when the first request
  // arrives.
  rig.worker.set_endpoint(rig.transport, rig.device_cell.load());
  rig.worker.start();
  commands.request_pc_data_channel_switch("ui_mousebuttonpress");
  commands.request_pc_data_channel_switch("ui_keypress");
  EXPECT_TRUE(test::eventually([&] { return rig.controller->pc_channel_switches() == 2; }));
  // Stops the sending thread before the test ends and the rig is taken apart.
  rig.worker.stop();
}

TEST_F(LinkCommands, ARequestIsPendingUntilTheWorkerHasSentOrDroppedIt) {
  EXPECT_FALSE(commands.pc_data_channel_switch_pending());
  commands.request_pc_data_channel_switch("ui_keypress");
  EXPECT_TRUE(commands.pc_data_channel_switch_pending());
  // Clearing the queue must also end the pending state, or it would stay set for a task that is
  // never sent.
  rig.worker.clear_pending();
  EXPECT_FALSE(commands.pc_data_channel_switch_pending()) << "dropped with the queue";

  rig.worker.set_endpoint(rig.transport, rig.device_cell.load());
  rig.worker.start();
  commands.request_pc_data_channel_switch("ui_keypress");
  EXPECT_TRUE(test::eventually([&] { return rig.controller->pc_channel_switches() == 1; }));
  // A separate wait, because the controller can count the switch before the worker's thread has
  // finished with the task.
  EXPECT_TRUE(test::eventually([&] { return !commands.pc_data_channel_switch_pending(); }));
  rig.worker.stop();
}

TEST_F(LinkCommands, NothingIsQueuedInInstallModeOrWithoutAnAmbientController) {
  install.enter_install_mode();
  commands.request_pc_data_channel_switch("start");
  // Install mode is left again so that the next request is held back by the generic device alone.
  install.exit_install_mode();
  rig.device_cell.store(testing::make_generic_device());
  commands.request_pc_data_channel_switch("start");
  rig.transport_cell.reset();
  // The ambient device is put back, which leaves the missing transport as the one reason for the
  // third refusal.
  rig.device_cell.store(testing::make_ambient_device());
  commands.request_pc_data_channel_switch("start");
  EXPECT_TRUE(queued_reasons().empty());
}

}  // namespace
}  // namespace brilvane
