/*
 * Turns a requested strip layout into a list of configuration writes and carries them out. The
 * request is parsed and clamped first, then compared with the controller information; without a
 * difference nothing is sent. Otherwise the test pattern is paused, configuration mode is entered,
 * the differing values are written and the mode is left again, all under the control lock. The
 * first error is kept until this cleanup is over and then thrown; success swaps in a device whose
 * metadata carries the layout.
 */
#include "app/command/install_layout_writer.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/command/ambient_controller_info.h"
#include "transport/protocol.h"

namespace brilvane {
namespace {

struct Layout {
  int horizontal = 1;
  int vertical = 1;
  int edges = 3;
  int position = 0;
};

int64_t integer_argument(const Json& value, const char* name) {
  if (const auto number = to_int(value)) return *number;
  throw std::invalid_argument(std::string(name) + " is not an integer: " + text_of(value));
}

// Clamps in 64 bits before narrowing: 4294967301 (2^32 + 5) gives 255 with a high bound of 255,
// where narrowing first would give 5.
int clamped_argument(const Json& value, const char* name, int low, int high) {
  return static_cast<int>(std::clamp<int64_t>(integer_argument(value, name), low, high));
}

Layout normalized(const InstallLayoutRequest& request) {
  Layout layout;
  layout.horizontal = clamped_argument(request.horizontal_leds, "horizontal_leds", 1, 255);
  layout.vertical = clamped_argument(request.vertical_leds, "vertical_leds", 1, 255);
  layout.edges = integer_argument(request.edge_count, "edge_count") >= 4 ? 4 : 3;
  layout.position = clamped_argument(request.install_position, "install_position", 0, 255);
  return layout;
}

// A value of the controller information as an integer, `fallback` when missing or unreadable.
int64_t info_int(const Json& info, const char* key, int64_t fallback) {
  const auto it = info.find(key);
  return it == info.end() ? fallback : to_int(*it).value_or(fallback);
}

// The count fallbacks of 0 lie outside the clamped ranges, so a count that the controller
// information lacks differs from the wanted one and is written when counts may be. A missing
// position reads as 255, so a wanted position below 255 is written.
std::vector<std::pair<int, int>> changed_values(const Layout& wanted, const Json& current, bool write_layout_counts) {
  std::vector<std::pair<int, int>> commands;
  if (write_layout_counts) {
    if (wanted.horizontal != info_int(current, "horizontal_leds", 0)) {
      commands.emplace_back(AMBIENT_CMD_CFG_H_COUNT, wanted.horizontal);
    }
    if (wanted.vertical != info_int(current, "vertical_leds", 0)) {
      commands.emplace_back(AMBIENT_CMD_CFG_V_COUNT, wanted.vertical);
    }
    if (wanted.edges != info_int(current, "edge_count", 0))
      commands.emplace_back(AMBIENT_CMD_CFG_EDGE_COUNT, wanted.edges);
  }
  if (wanted.position != info_int(current, "install_position", 255)) {
    commands.emplace_back(AMBIENT_CMD_CFG_INSTALL_POSITION, wanted.position);
  }
  return commands;
}

std::shared_ptr<const Device> with_layout(const Device& device, const Layout& layout) {
  auto updated = std::make_shared<Device>(device);
  Json metadata = device.metadata.is_object() ? device.metadata : Json::object();
  metadata["horizontal_leds"] = layout.horizontal;
  metadata["vertical_leds"] = layout.vertical;
  metadata["edge_count"] = layout.edges;
  metadata["install_position"] = layout.position;
  // One horizontal run on a 3-edge strip, two on a 4-edge one, and two vertical runs either way:
  // 60 and 34 LEDs give 60 + 68 = 128 or 120 + 68 = 188.
  metadata["actual_leds"] = (layout.edges == 4 ? 2 : 1) * layout.horizontal + 2 * layout.vertical;
  updated->metadata = std::move(metadata);
  return updated;
}

}  // namespace

InstallLayoutWriter::InstallLayoutWriter(AmbientRoute route, std::recursive_timed_mutex& control_lock,
                                         InstallLayoutLinks links, std::shared_ptr<Clock> clock)
    : route_(std::move(route)),
      control_lock_(control_lock),
      links_(std::move(links)),
      clock_(clock ? std::move(clock) : make_steady_clock()) {}

void InstallLayoutWriter::silence_combined_worker() {
  links_.combined_worker.clear_pending();
  links_.combined_worker.clear_latest();
}

void InstallLayoutWriter::checked_transact_locked(int cmd, int value, int timeout_ms) {
  const uint8_t payload[1] = {static_cast<uint8_t>(value & 0xFF)};
  for (int attempt = 1;; ++attempt) {
    try {
      const std::vector<uint8_t> reply = links_.channel._ambient_command_transact_locked(cmd, payload, timeout_ms);
      AmbientCommandChannel::_check_ambient_status(cmd, reply, value);
      return;
    } catch (const std::exception&) {
      if (attempt == 2) throw;
    }
    silence_combined_worker();
    clock_->sleep_for(RETRY_PAUSE_S);
  }
}

Json InstallLayoutWriter::write_install_layout(const InstallLayoutRequest& request) {
  const Layout wanted = normalized(request);
  const std::shared_ptr<const Device> configured = route_.device();
  const Json current = get_ambient_controller_info(configured);
  const auto commands = changed_values(wanted, current, request.write_layout_counts);
  if (commands.empty()) return current;

  const bool install_was_active = links_.install_mode.active();
  if (install_was_active) {
    links_.install_mode.set_active(false);  // the output loop stops submitting the pattern
    silence_combined_worker();
  }
  std::exception_ptr failure;
  {
    std::lock_guard lock(control_lock_);
    try {
      // Repeated under the lock, because the output loop may have submitted one more task between
      // the first clearing and this point.
      silence_combined_worker();
      checked_transact_locked(AMBIENT_CMD_CFG_ENABLE, 1, ENTER_TIMEOUT_MS);
      for (const auto& [command, value] : commands) checked_transact_locked(command, value, WRITE_TIMEOUT_MS);
    } catch (...) {
      failure = std::current_exception();
    }
    try {
      // Runs even when entering failed, since a missing reply does not prove that the controller
      // stayed out of configuration mode. With no answers at all, entering takes 2 x 1.5 s, the
      // value writes are skipped and leaving takes 2 x 4 s, which makes the 11 s of the worst
      // case.
      checked_transact_locked(AMBIENT_CMD_CFG_ENABLE, 0, WRITE_TIMEOUT_MS);
    } catch (...) {
      if (!failure) failure = std::current_exception();  // the first error is the one that matters
    }
  }
  if (install_was_active && request.resume_install_output) links_.install_mode.set_active(true);
  if (failure) std::rethrow_exception(failure);

  if (configured && links_.replace_primary_device) {
    std::lock_guard lock(control_lock_);  // routes change only under this lock
    // The lock was free after the sequence ended, so the route may hold another device by now;
    // that one must not get this layout.
    if (route_.device() == configured) links_.replace_primary_device(configured, with_layout(*configured, wanted));
  }
  return get_ambient_controller_info(route_.device());
}

}  // namespace brilvane
