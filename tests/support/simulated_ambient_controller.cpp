/*
 * Plays the controller's side of the report protocol. A host write arrives in on_host_report(),
 * which parses and records it, then runs the handler stored for its command; the built-in handlers
 * update state or queue a reply through push_input(). Scripted answers alter configuration
 * replies, and late ones wait in scheduled_ until before_host_read() finds them due. State is
 * guarded by state_mutex_, which is not recursive, so handlers run and reports are queued only
 * after it is released.
 */
#include "support/simulated_ambient_controller.h"

#include "transport/protocol.h"

namespace brilvane {

HidEnumerationRecord SimulatedAmbientController::default_record(std::string path) {
  return HidEnumerationRecord{std::vector<uint8_t>(path.begin(), path.end()), 0x1A86, 0x2107, 0xFF00,
                              "Brilvane RGB Strip", "Brilvane"};
}

std::vector<uint8_t> SimulatedAmbientController::default_heartbeat_payload() {
  // The last byte, index 9, is the one microphone_present() reads.
  return {1, 2, 3, AMBIENT_PRODUCT_STRIP, 1, 31, 17, 3, 8, 1};
}

SimulatedAmbientController::SimulatedAmbientController(std::string path)
    : SimulatedAmbientController(default_record(std::move(path))) {}

SimulatedAmbientController::SimulatedAmbientController(HidEnumerationRecord record)
    : SimulatedHidDevice(std::move(record)), heartbeat_payload_(default_heartbeat_payload()) {
  install_default_handlers();
}

void SimulatedAmbientController::install_default_handlers() {
  handlers_[AMBIENT_CMD_HEARTBEAT] = [this](const AmbientMessage&) { answer_identify(); };
  handlers_[AMBIENT_CMD_POWER] = [this](const AmbientMessage& request) {
    std::lock_guard lock(state_mutex_);
    // An empty payload counts as off.
    power_ = !request.payload.empty() && request.payload[0] != 0;
  };
  handlers_[AMBIENT_CMD_SET_MODE] = [this](const AmbientMessage& request) {
    // Bytes the request lacks stay 0 and extra ones are ignored: a payload of {2} is kept as {2,
    // 0, 0}.
    std::array<uint8_t, 3> mode{};
    for (size_t i = 0; i < mode.size() && i < request.payload.size(); ++i) mode[i] = request.payload[i];
    std::lock_guard lock(state_mutex_);
    mode_ = mode;
  };
  handlers_[AMBIENT_CMD_SWITCH_PC_CHANNEL] = [this](const AmbientMessage&) {
    std::lock_guard lock(state_mutex_);
    ++pc_channel_switches_;
  };
  for (const uint8_t command : {AMBIENT_CMD_CFG_ENABLE, AMBIENT_CMD_CFG_H_COUNT, AMBIENT_CMD_CFG_V_COUNT,
                                AMBIENT_CMD_CFG_EDGE_COUNT, AMBIENT_CMD_CFG_INSTALL_POSITION, AMBIENT_CMD_CFG_HAS_MIC}) {
    handlers_[command] = [this](const AmbientMessage& request) { answer_config(request); };
  }
}

void SimulatedAmbientController::set_heartbeat_payload(std::vector<uint8_t> payload) {
  std::lock_guard lock(state_mutex_);
  heartbeat_payload_ = std::move(payload);
  // Drops any legacy reply, since answer_identify() would otherwise prefer it to the new
  // heartbeat.
  legacy_reply_.reset();
}

void SimulatedAmbientController::set_legacy_identify_reply(std::string json_text) {
  std::lock_guard lock(state_mutex_);
  legacy_reply_ = std::move(json_text);
}

void SimulatedAmbientController::set_silent(bool silent) {
  std::lock_guard lock(state_mutex_);
  silent_ = silent;
}

void SimulatedAmbientController::set_config_status(uint8_t command, uint8_t status) {
  std::lock_guard lock(state_mutex_);
  config_status_[command] = status;
}

// Replacing a built-in handler also replaces its bookkeeping: with another handler for
// AMBIENT_CMD_POWER, power() no longer follows the requests. The handler must not be empty,
// because on_host_report() calls whatever is stored.
void SimulatedAmbientController::on_command(uint8_t command, CommandHandler handler) {
  std::lock_guard lock(state_mutex_);
  handlers_[command] = std::move(handler);
}

void SimulatedAmbientController::script_config_answers(uint8_t command, std::vector<ConfigAnswer> answers) {
  std::lock_guard lock(state_mutex_);
  auto& queue = scripted_answers_[command];
  // Appended, so a second call adds to answers still waiting.
  queue.insert(queue.end(), answers.begin(), answers.end());
}

void SimulatedAmbientController::set_clock(std::function<double()> now) {
  std::lock_guard lock(state_mutex_);
  clock_ = std::move(now);
}

double SimulatedAmbientController::clock_now() const {
  std::lock_guard lock(state_mutex_);
  // The clock runs under state_mutex_, here and in before_host_read(), so it must not call this
  // controller's locking methods.
  return clock_ ? clock_() : 0.0;
}

void SimulatedAmbientController::schedule_report(double at_s, std::vector<uint8_t> report) {
  std::lock_guard lock(state_mutex_);
  scheduled_.emplace(at_s, std::move(report));
}

void SimulatedAmbientController::schedule_button_report(double at_s, int button, int state) {
  const uint8_t payload[2] = {static_cast<uint8_t>(button), static_cast<uint8_t>(state)};
  schedule_report(at_s, _build_ambient_packet(AMBIENT_CMD_BUTTON_REPORT, payload));
}

void SimulatedAmbientController::before_host_read() {
  std::vector<std::vector<uint8_t>> due;
  {
    std::lock_guard lock(state_mutex_);
    // Without a clock nothing falls due, and scheduled reports stay queued.
    if (scheduled_.empty() || !clock_) return;
    const double now = clock_();
    // upper_bound() takes in reports due exactly now. With reports at 1.0, 2.0, 2.0 and 3.0 and
    // the clock at 2.0, the first three are released, the equal ones in the order they were
    // scheduled.
    const auto end = scheduled_.upper_bound(now);
    for (auto it = scheduled_.begin(); it != end; ++it) due.push_back(std::move(it->second));
    scheduled_.erase(scheduled_.begin(), end);
  }
  for (auto& report : due) push_input(std::move(report));
}

void SimulatedAmbientController::push_report(int command, std::span<const uint8_t> payload) {
  push_input(_build_ambient_packet(command, payload));
}

void SimulatedAmbientController::push_button_report(int button, int state) {
  const uint8_t payload[2] = {static_cast<uint8_t>(button), static_cast<uint8_t>(state)};
  push_report(AMBIENT_CMD_BUTTON_REPORT, payload);
}

std::vector<AmbientMessage> SimulatedAmbientController::requests() const {
  std::lock_guard lock(state_mutex_);
  return requests_;
}

int SimulatedAmbientController::colour_frames() const {
  std::lock_guard lock(state_mutex_);
  return colour_frames_;
}

std::optional<LedFrame> SimulatedAmbientController::last_colour_frame() const {
  std::optional<AmbientMessage> first;
  std::optional<AmbientMessage> second;
  {
    std::lock_guard lock(state_mutex_);
    first = last_first_segment_;
    second = last_second_segment_;
  }
  if (!first || !second) return std::nullopt;
  LedFrame colours;
  for (const AmbientMessage* segment : {&*first, &*second}) {
    for (size_t i = 0; i < AMBIENT_SEGMENT_PIXELS; ++i) {
      // Three bytes make a pixel, so pixel 2 uses bytes 6, 7 and 8. at() throws if a segment's
      // payload is too short.
      const auto& p = segment->payload;
      colours.push_back(Rgb{p.at(i * 3), p.at(i * 3 + 1), p.at(i * 3 + 2)});
    }
  }
  return colours;
}

int SimulatedAmbientController::unframed_writes() const {
  std::lock_guard lock(state_mutex_);
  return unframed_writes_;
}

std::optional<bool> SimulatedAmbientController::power() const {
  std::lock_guard lock(state_mutex_);
  return power_;
}

std::optional<std::array<uint8_t, 3>> SimulatedAmbientController::mode() const {
  std::lock_guard lock(state_mutex_);
  return mode_;
}

int SimulatedAmbientController::pc_channel_switches() const {
  std::lock_guard lock(state_mutex_);
  return pc_channel_switches_;
}

std::optional<int> SimulatedAmbientController::config_value(uint8_t command) const {
  std::lock_guard lock(state_mutex_);
  const auto it = config_values_.find(command);
  if (it == config_values_.end()) return std::nullopt;
  return it->second;
}

void SimulatedAmbientController::on_host_report(std::span<const uint8_t> report) {
  const auto request = _parse_ambient_packet(report);
  const bool keep_history = keeps_history();
  CommandHandler handler;
  {
    std::lock_guard lock(state_mutex_);
    if (!request) {
      ++unframed_writes_;
      return;
    }
    if (keep_history) requests_.push_back(*request);
    if (request->command == AMBIENT_CMD_DATA_FIRST) last_first_segment_ = *request;
    if (request->command == AMBIENT_CMD_DATA_SECOND) {
      last_second_segment_ = *request;
      // Counted on the second segment only, so first, second, first makes one frame.
      ++colour_frames_;
    }
    // Checked after the recording above, so a silent controller still remembers requests and
    // colour segments but runs no handler.
    if (silent_) return;
    const auto it = handlers_.find(static_cast<uint8_t>(request->command));
    if (it == handlers_.end()) return;
    // Copied so that it can run without the lock: the built-in handlers take state_mutex_
    // themselves and would deadlock, and a handler may call on_command() while it runs.
    handler = it->second;
  }
  handler(*request);
}

void SimulatedAmbientController::answer_identify() {
  std::vector<uint8_t> reply;
  {
    std::lock_guard lock(state_mutex_);
    if (!legacy_reply_) {
      reply = _build_ambient_packet(AMBIENT_CMD_HEARTBEAT, heartbeat_payload_);
    } else {
      reply.assign(legacy_reply_->begin(), legacy_reply_->end());
      // Only short text is padded; longer text is queued at its full length.
      if (reply.size() < HID_REPORT_SIZE) reply.resize(HID_REPORT_SIZE, 0x00);
    }
  }
  push_input(std::move(reply));
}

// A payload too short to hold the microphone byte counts as having one. Takes no lock itself: the
// caller must hold state_mutex_.
bool SimulatedAmbientController::microphone_present() const {
  return heartbeat_payload_.size() < 10 || heartbeat_payload_[9] != 0;
}

void SimulatedAmbientController::answer_config(const AmbientMessage& request) {
  const auto command = static_cast<uint8_t>(request.command);
  ConfigAnswer answer;
  std::vector<uint8_t> reply(2);
  {
    std::lock_guard lock(state_mutex_);
    if (auto scripted = scripted_answers_.find(command);
        scripted != scripted_answers_.end() && !scripted->second.empty()) {
      // Each request uses up one scripted answer; with none left, the default ConfigAnswer gives
      // the usual reply.
      answer = std::move(scripted->second.front());
      scripted->second.pop_front();
    }
    const auto status = config_status_.find(command);
    // A scripted status wins over one from set_config_status(), which wins over OK.
    reply[0] = answer.status.value_or(status == config_status_.end() ? AMBIENT_CFG_STATUS_OK : status->second);
    if (command == AMBIENT_CMD_CFG_HAS_MIC) {
      reply[1] = microphone_present() ? 1 : 0;
    } else {
      reply[1] = request.payload.empty() ? 0 : request.payload[0];
      // Kept only when the request succeeds and is answered. The echo is replaced afterwards, so a
      // request for 31 scripted to echo 30 stores 31 and replies 30.
      if (reply[0] == AMBIENT_CFG_STATUS_OK && answer.reply) config_values_[command] = reply[1];
    }
    if (answer.echo) reply[1] = *answer.echo;
    if (answer.payload) reply = *answer.payload;
  }
  // Queued even when the reply itself is left out.
  for (auto& report : answer.reports_before) push_input(std::move(report));
  if (!answer.reply) return;
  if (answer.delay_s) {
    // A request at 5.0 with a delay of 0.5 is answered on the first host read at 5.5 or later.
    schedule_report(clock_now() + *answer.delay_s, _build_ambient_packet(command, reply));
  } else {
    push_report(command, reply);
  }
}

}  // namespace brilvane
