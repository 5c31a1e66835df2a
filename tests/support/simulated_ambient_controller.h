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
//  - set_silent(true): answers nothing;
//  - script_config_answers(): the next answers to one configuration command, each possibly wrong
//    (status, echo, short payload), missing, late (due a while after the request on the clock of
//    set_clock) or preceded by other reports (button reports, replies to other commands);
//  - schedule_report()/schedule_button_report(): reports that become readable at a given time of
//    that clock.
// on_command() replaces or adds the behaviour for one command code, so later tests can script
// other firmware. Every request is recorded (requests()), and everything written stays available
// through written() of the base class, unless set_keep_history(false) switches both records off;
// the state (power, mode, colour frames counted, the last frame) is kept either way.
//
// Several controllers may sit on one bus (give each its own path); plugging and unplugging is the
// bus's attach()/detach(). Thread-safe.
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "models/frames.h"
#include "support/simulated_hid_device.h"
#include "transport/ambient_packet.h"

namespace brilvane {

class SimulatedAmbientController : public SimulatedHidDevice {
 public:
  using CommandHandler = std::function<void(const AmbientMessage& request)>;

  // How the controller answers one configuration request. The defaults answer as usual.
  struct ConfigAnswer {
    bool reply = true;                                 // false: no reply at all
    std::optional<uint8_t> status;                     // replaces the status byte
    std::optional<uint8_t> echo;                       // replaces the echoed or read value
    std::optional<std::vector<uint8_t>> payload;       // replaces the whole reply payload
    std::optional<double> delay_s;                     // the reply is due this long after the request
    std::vector<std::vector<uint8_t>> reports_before;  // raw reports queued ahead of the reply
  };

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
  // The next requests of `command` get these answers, one each, in order; later ones the usual.
  void script_config_answers(uint8_t command, std::vector<ConfigAnswer> answers);
  // The time source of delayed answers and scheduled reports (seconds).
  void set_clock(std::function<double()> now);
  // Queues `report` for reading once the clock reaches `at_s`.
  void schedule_report(double at_s, std::vector<uint8_t> report);
  void schedule_button_report(double at_s, int button, int state);

  // Queues a valid report from the controller.
  void push_report(int command, std::span<const uint8_t> payload = {});
  void push_button_report(int button, int state);

  std::vector<AmbientMessage> requests() const;  // valid reports the host sent, in order
  int colour_frames() const;                     // second colour segments received
  // The 38 colours of the last pair of colour-segment reports, or none before both arrived.
  std::optional<LedFrame> last_colour_frame() const;
  int unframed_writes() const;                   // writes that were no valid report
  std::optional<bool> power() const;
  std::optional<std::array<uint8_t, 3>> mode() const;
  int pc_channel_switches() const;
  std::optional<int> config_value(uint8_t command) const;

 protected:
  void on_host_report(std::span<const uint8_t> report) override;
  void before_host_read() override;

 private:
  void install_default_handlers();
  void answer_identify();
  void answer_config(const AmbientMessage& request);
  bool microphone_present() const;
  double clock_now() const;

  mutable std::mutex state_mutex_;
  std::vector<uint8_t> heartbeat_payload_;
  std::optional<std::string> legacy_reply_;
  bool silent_ = false;
  std::map<uint8_t, uint8_t> config_status_;
  std::map<uint8_t, int> config_values_;
  std::map<uint8_t, CommandHandler> handlers_;
  std::map<uint8_t, std::deque<ConfigAnswer>> scripted_answers_;
  std::function<double()> clock_;
  std::multimap<double, std::vector<uint8_t>> scheduled_;  // due time -> report
  std::vector<AmbientMessage> requests_;
  std::optional<AmbientMessage> last_first_segment_;
  std::optional<AmbientMessage> last_second_segment_;
  int colour_frames_ = 0;
  int unframed_writes_ = 0;
  std::optional<bool> power_;
  std::optional<std::array<uint8_t, 3>> mode_;
  int pc_channel_switches_ = 0;
};

}  // namespace brilvane
