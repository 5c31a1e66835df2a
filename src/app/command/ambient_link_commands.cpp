/*
 * Sends two fire-and-forget reports to the ambient controller by different paths. The power report
 * is written on the calling thread under the control lock, and the shared link state changes only
 * after the write has returned. The channel switch becomes a labelled task in the combined
 * worker's priority queue, and the pending check later finds it there by that same label.
 */
#include "app/command/ambient_link_commands.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "transport/protocol.h"

namespace brilvane {
namespace {

// The first `max_chars` characters of UTF-8 text; a character is never cut in half.
std::string first_characters(const std::string& text, size_t max_chars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes have the bit pattern 10xxxxxx, so every other byte begins a character.
    // With max_chars 1 and the bytes C3 A9 61, C3 counts as the first character, A9 is skipped,
    // and 61 finds `chars` already at 1, so the cut falls at index 2.
    const bool starts_character = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts_character && chars++ == max_chars) return text.substr(0, i);
  }
  return text;
}

}  // namespace

AmbientLinkCommands::AmbientLinkCommands(AmbientRoute route, std::recursive_timed_mutex& control_lock,
                                         HIDPortWorker& combined_worker, AmbientLinkState& link_state,
                                         const InstallMode& install_mode)
    : route_(std::move(route)),
      control_lock_(control_lock),
      combined_worker_(combined_worker),
      link_state_(link_state),
      install_mode_(install_mode) {}

bool AmbientLinkCommands::_send_ambient_power(const std::shared_ptr<HIDTransport>& transport, bool enabled) {
  if (!transport) return false;
  try {
    std::lock_guard lock(control_lock_);
    transport->send(build_power_packet(enabled));
  } catch (const std::exception&) {
    return false;
  }
  link_state_._ambient_power_on = enabled;
  if (!enabled) link_state_._ambient_last_mode_signature.reset();
  return true;
}

void AmbientLinkCommands::request_pc_data_channel_switch(const std::string& reason) {
  // Read once, so that the null test and the type test see the same device even if the route
  // changes meanwhile.
  const std::shared_ptr<const Device> device = route_.device();
  if (install_mode_.active()) return;  // the test pattern keeps the controller in its own mode
  if (!route_.transport() || !device || !is_ambient_hid_device(device)) return;
  auto task = std::make_shared<HIDPayloadTask>();
  task->packets = {build_pc_channel_packet()};
  task->packet_labels = {"0x07"};
  task->interval_s = 0.0;
  task->label = PC_CHANNEL_TASK_LABEL;
  task->trace_tag = "ambient_channel";
  task->trace_fields = Json{{"reason", first_characters(reason, PC_CHANNEL_REASON_MAX_CHARS)}};
  combined_worker_.enqueue_priority(std::move(task));
}

bool AmbientLinkCommands::pc_data_channel_switch_pending() const {
  const std::vector<HIDPayloadTaskPtr> queued = combined_worker_.queued_tasks();
  return std::any_of(queued.begin(), queued.end(),
                     [](const HIDPayloadTaskPtr& task) { return task && task->label == PC_CHANNEL_TASK_LABEL; });
}

}  // namespace brilvane
