#pragma once
// A simulated ambient-light controller (USB 1A86:2107, usage page 0xFF00, "Brilvane RGB Strip" by
// "Brilvane") on the simulated HID bus. It speaks the 64-byte report protocol:
//  - identify (0x00): answers with a heartbeat report (set_heartbeat_payload), or with a legacy
//    JSON text reply (set_legacy_identify_reply);
//  - configuration transactions (0x80, 0x83, 0x84, 0x85, 0x8D written values; 0x8F microphone
//    read): answers [status, value] with the same command; set_config_status() makes one fail;
//  - power (0x04), set mode (0x01), PC channel (0x07), colour segments (0x02/0x03): remembered,
//    not answered;
//  - unsolicited reports: push_button_report(), push_report(), or any raw bytes (bad CRC, foreign
//    data) with push_input();
//  - set_silent(true): answers nothing.
// on_command() replaces or adds the behaviour for one command code, so later tests can script
// other firmware. Every request is recorded (requests()), and everything written stays available
// through written() of the base class.
//
// Several controllers may sit on one bus (give each its own path); plugging and unplugging is the
// bus's attach()/detach(). Thread-safe.
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "support/simulated_hid_device.h"
#include "transport/ambient_packet.h"

namespace brilvane {

class SimulatedAmbientController : public SimulatedHidDevice {
 public:
  using CommandHandler = std::function<void(const AmbientMessage& request)>;

  static HidEnumerationRecord default_record(std::string path);
  // Heartbeat of firmware 1.2.3, strip, user layout allowed, 31 x 17 on 3 edges, position 8, mic.
  static std::vector<uint8_t> default_heartbeat_payload();

  explicit SimulatedAmbientController(std::string path = "/dev/hidraw-sim0");
  explicit SimulatedAmbientController(HidEnumerationRecord record);

  void set_heartbeat_payload(std::vector<uint8_t> payload);
  // Answers identify with this text, NUL-padded to a report, instead of a heartbeat report.
  void set_legacy_identify_reply(std::string json_text);
  void set_silent(bool silent);
  void set_config_status(uint8_t command, uint8_t status);
  void on_command(uint8_t command, CommandHandler handler);

  // Queues a valid report from the controller.
  void push_report(int command, std::span<const uint8_t> payload = {});
  void push_button_report(int button, int state);

  std::vector<AmbientMessage> requests() const;  // valid reports the host sent, in order
  int unframed_writes() const;                   // writes that were no valid report
  std::optional<bool> power() const;
  std::optional<std::array<uint8_t, 3>> mode() const;
  int pc_channel_switches() const;
  std::optional<int> config_value(uint8_t command) const;

 protected:
  void on_host_report(std::span<const uint8_t> report) override;

 private:
  void install_default_handlers();
  void answer_identify();
  void answer_config(const AmbientMessage& request);
  bool microphone_present() const;

  mutable std::mutex state_mutex_;
  std::vector<uint8_t> heartbeat_payload_;
  std::optional<std::string> legacy_reply_;
  bool silent_ = false;
  std::map<uint8_t, uint8_t> config_status_;
  std::map<uint8_t, int> config_values_;
  std::map<uint8_t, CommandHandler> handlers_;
  std::vector<AmbientMessage> requests_;
  int unframed_writes_ = 0;
  std::optional<bool> power_;
  std::optional<std::array<uint8_t, 3>> mode_;
  int pc_channel_switches_ = 0;
};

}  // namespace brilvane
