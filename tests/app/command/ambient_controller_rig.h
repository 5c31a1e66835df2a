#pragma once
// Set-up shared by the command-side tests: a simulated ambient controller on a simulated bus, an
// open transport to it routed as the primary route, the control lock, a combined worker that is
// never started (so what a component leaves queued stays visible), the pipeline's link state, a
// fake clock and the component wiring the controller will do.
#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "app/command/ambient_command_channel.h"
#include "app/ambient/ambient_link_state.h"
#include "app/routing/ambient_route.h"
#include "app/output/hid_port_worker.h"
#include "models/device.h"
#include "support/fake_clock.h"
#include "support/heap_mutex.h"
#include "support/simulated_ambient_controller.h"
#include "support/simulated_hid_bus.h"
#include "transport/protocol.h"

namespace brilvane::testing {

inline std::shared_ptr<const Device> make_ambient_device(Json metadata = Json::object(),
                                                         std::string firmware = "1.2.3") {
  auto device = std::make_shared<Device>();
  device->name = "Brilvane RGB Strip";
  device->uuid = "ambient-0001";
  device->firmware_version = std::move(firmware);
  device->protocol = PROTOCOL_AMBIENT_HID_V1;
  device->metadata = std::move(metadata);
  return device;
}

inline std::shared_ptr<const Device> make_generic_device() {
  auto device = std::make_shared<Device>();
  device->name = "LED light";
  device->protocol = PROTOCOL_LEGACY;
  return device;
}

inline HIDPayloadTaskPtr one_packet_task(std::string label) {
  auto task = std::make_shared<HIDPayloadTask>();
  task->packets = {build_power_packet(true)};
  task->label = std::move(label);
  return task;
}

struct AmbientControllerRig {
  // `tick` advances the clock on every reading, so waits for replies that never come end quickly.
  explicit AmbientControllerRig(double tick = 0.0) : clock(std::make_shared<FakeClock>(100.0, tick)) {
    bus->attach(controller);
    controller->set_clock([clock = clock] { return clock->now(); });
    transport->connect(controller->path_text());
    transport_cell.store(transport);
    device_cell.store(make_ambient_device());
  }

  AmbientRoute route() {
    return {[this] { return transport_cell.load(); }, [this] { return device_cell.load(); }};
  }

  AmbientLinkState& link_state() { return link; }

  AmbientCommandChannel make_channel() {
    return AmbientCommandChannel(route(), control_lock, worker, clock, [this](std::span<const uint8_t> payload) {
      std::lock_guard lock(button_mutex);
      button_payloads.emplace_back(payload.begin(), payload.end());
    });
  }

  // The command codes the host sent, in order.
  std::vector<int> sent_commands() const {
    std::vector<int> commands;
    for (const AmbientMessage& request : controller->requests()) commands.push_back(request.command);
    return commands;
  }

  // Puts work into the combined worker so a test can see whether it was silenced.
  void give_worker_work() {
    worker.set_endpoint(transport, device_cell.load());
    worker.enqueue_priority(one_packet_task("queued"));
    worker.submit_latest(one_packet_task("latest"));
  }
  bool worker_silent() const { return worker.queued_tasks().empty() && !worker.latest_task(); }

  std::vector<std::vector<uint8_t>> buttons() {
    std::lock_guard lock(button_mutex);
    return button_payloads;
  }

  std::shared_ptr<FakeClock> clock;
  std::shared_ptr<SimulatedHidBus> bus = std::make_shared<SimulatedHidBus>();
  std::shared_ptr<SimulatedAmbientController> controller = std::make_shared<SimulatedAmbientController>();
  std::shared_ptr<HIDTransport> transport = std::make_shared<HIDTransport>(std::nullopt, std::nullopt, bus);
  SnapshotCell<HIDTransport> transport_cell;
  SnapshotCell<const Device> device_cell;
  // On the heap (support/heap_mutex.h); the components under test take the mutex itself.
  test::HeapMutex<std::recursive_timed_mutex> heap_control_lock;
  std::recursive_timed_mutex& control_lock = heap_control_lock.get();
  HIDPortWorker worker{"combined", {.io_lock = &control_lock}};
  AmbientLinkState link;
  test::HeapMutex<> button_mutex;
  std::vector<std::vector<uint8_t>> button_payloads;
};

}  // namespace brilvane::testing
