// AppController: start, stop and process tuning.
#include <algorithm>
#include <exception>
#include <utility>

#include "app/controller/app_controller.h"
#include "app/controller/audio_stream_worker.h"
#include "engine/error_text.h"
#include "platform/process_tuning.h"

namespace brilvane {
namespace {
constexpr int TIMER_PERIOD_MS = 1;
constexpr double LOOP_JOIN_TIMEOUT_S = 1.0;
constexpr double BLACKOUT_PAUSE_S = 0.03;
}  // namespace

void AppController::start(bool discover_when_idle) {
  if (running) return;
  // The new run's frames are what the OpenRGB devices are to show: a blackout still owed is not.
  _end_openrgb_watch();
  reap_retired_threads();
  if (discover_when_idle && start_needs_discovery()) {
    try {
      discover_devices();
    } catch (...) {
      // The output starts all the same: the loop's refresh of missing routes tries again, so a
      // failing HID enumeration never keeps OpenRGB devices dark.
      _trace("start_discovery_error", {{"error", current_error_type_name()}});
    }
  }
  _set_process_priority(_game_fps_opt);
  _set_high_res_timer(!_game_fps_opt);
  _combined_hid_worker->start();
  _desk_hid_worker->start();
  _sync_hid_workers();
  request_pc_data_channel_switch("start");
  running = true;
  const uint64_t generation = ++_run_generation;
  // The devices were just looked for (here or by the caller): the first search is one pause away.
  _next_openrgb_search_ts = clock_->now() + REDISCOVER_PAUSE_FIRST_S;
  _openrgb_search_pause_s = REDISCOVER_PAUSE_FIRST_S * 2.0;
  // Each output start may start the server program once (a search after the user closed it
  // does not start it again).
  if (_openrgb_enabled) device_manager->openrgb_transport->set_server_starts_left(1);
  _openrgb_sender->start();
  _hid_lit = true;
  _openrgb_lit = true;
  _audio_stream_worker =
      std::make_shared<AudioStreamWorker>(*audio_analyzer, [this, generation] { return run_current(generation); });
  _loop_thread = TimedThread(
      [this, generation, audio = _audio_stream_worker] {
        set_current_thread_name("output-loop");
        run_loop(generation, audio);
      },
      [this](const std::string& error_type) {
        _trace("thread_error", {{"thread", "output_loop"}, {"error", error_type}});
      });
  if (auto status = on_status.get()) (*status)("running");
}

bool AppController::start_needs_discovery() const {
  return !_hid_primary_transport.load() && !_hid_secondary_transport.load() && _openrgb_devices.load()->empty();
}

void AppController::stop(bool disconnect) {
  const bool was_running = running.exchange(false);
  ++_run_generation;  // a loop that outlives the wait below can never drive output again
  // The OpenRGB work under way now, or begun before the stop's end, is cut short below and stays
  // cut, however late it runs on.
  _openrgb_stop_latch.begin_stop();
  // The OpenRGB devices are owed a blackout when they may have been lit since the last one was
  // read: the output ran, or that one is still owed.
  const bool openrgb_blackout_owed = _end_openrgb_watch() || was_running;
  if (disconnect) _ambient_button_monitor->_stop_ambient_button_monitor();
  if (!_loop_thread.join_for(LOOP_JOIN_TIMEOUT_S * join_timeout_scale_)) _loop_thread.retire_into(_retired_threads);
  _loop_thread = TimedThread();
  _combined_hid_worker->stop(false);
  _desk_hid_worker->stop(false);
  {
    // A loop that outlived the wait finishes the device step in flight first and then sends
    // nothing more (it finds its run ended), so the blackout is the last thing a device sees.
    // The HID devices go dark before OpenRGB is waited for at all.
    std::lock_guard output(_device_output_lock);
    _send_hid_blackout_once();
    clock_->sleep_for(BLACKOUT_PAUSE_S);
    _send_hid_blackout_once();
    _hid_lit = false;
  }
  // Frames that waited this long were not taken: the stop forgets them, so the server stays
  // silent from then on until it answers, and is shown no more "On" than before the stop.
  OpenRGBTransport& openrgb = *device_manager->openrgb_transport;
  if (const double waited = _openrgb_sender->undelivered_for_s(); waited >= OPENRGB_STALLED_S) {
    openrgb.note_nothing_taken_for(waited);
  }
  // Waits for a send or a search under way: no colour may follow the OpenRGB blackout. One that
  // goes on past the patience (a server that never answers or stops reading, a server start) is
  // cut short; the blackout after it has a short limit of its own.
  _openrgb_sender->stop(OPENRGB_STOP_PATIENCE_S * join_timeout_scale_,
                        [this] { _openrgb_stop_latch.cut_from(OpenRGBStopLatch::steady_now_s()); });
  _openrgb_stop_latch.cut_from(OpenRGBStopLatch::steady_now_s() + OPENRGB_BLACKOUT_LIMIT_S);
  {
    std::lock_guard output(_device_output_lock);
    _owe_openrgb_blackout(openrgb_blackout_owed);
    _send_openrgb_blackout_once(/*wait_for_link=*/true);
    clock_->sleep_for(BLACKOUT_PAUSE_S);
    _send_openrgb_blackout_once(/*wait_for_link=*/false);
    _openrgb_lit = false;
  }
  _openrgb_stop_latch.end_stop();
  // The state shown until the first look while the output is off is what this check finds. A
  // server already silent is not waited for.
  if (openrgb.silent_for_s() < OPENRGB_STALLED_S) openrgb.await_probe_answer(OPENRGB_LAST_PROBE_PATIENCE_S);
  // The run's audio requests not yet begun are dropped; an open under way gets the analyser's
  // patience and then closes by itself what it opens, on a thread retired if it still waits.
  const std::shared_ptr<AudioStreamWorker> audio = std::exchange(_audio_stream_worker, nullptr);
  if (audio) audio->end();
  audio_analyzer->stop();
  if (audio) audio->join_or_retire(AUDIO_STREAM_JOIN_S * join_timeout_scale_, _retired_threads);
  screen_sampler->stop();
  if (disconnect) {
    _report_openrgb_devices_left_lit();
    _disconnect_routed_transports();
  }
  _set_high_res_timer(false);
  _set_process_priority(false);
  if (disconnect) _ambient_link.forget_controller_state();
  // Until the next start: the blackout still owed and the look at the server.
  if (!disconnect && _openrgb_enabled) _openrgb_watch->start();
  if (auto status = on_status.get()) (*status)("stopped");
}

void AppController::switch_off_at_process_end() {
  running = false;
  ++_run_generation;  // a loop still running sends nothing once it has left its step
  {
    // The loop's step in flight ends first; a stop holding the output is sending its blackout.
    std::lock_guard output(_device_output_lock);
    if (_hid_lit) {
      _combined_hid_worker->clear_pending();
      _desk_hid_worker->clear_pending();
      // Twice, as the stop does: a packet a worker chose before the clear may still be written.
      _send_hid_blackout_once();
      clock_->sleep_for(BLACKOUT_PAUSE_S);
      _send_hid_blackout_once();
      _hid_lit = false;
    }
  }
  if (!_openrgb_lit) return;
  // After the send under way, so that no colour follows the blackout; a server that keeps it
  // waiting keeps its colours, the HID devices being dark already.
  _openrgb_sender->stop();
  std::lock_guard output(_device_output_lock);
  if (_openrgb_lit) {
    _send_openrgb_blackout_once(/*wait_for_link=*/false);
    clock_->sleep_for(BLACKOUT_PAUSE_S);
    _send_openrgb_blackout_once(/*wait_for_link=*/false);
    _openrgb_lit = false;
  }
}

void AppController::set_game_fps_opt(bool enabled) {
  _game_fps_opt = enabled;
  if (running) _set_high_res_timer(!enabled);
  _set_process_priority(enabled);
}

void AppController::_set_process_priority(bool low_impact) {
  process_tuning_->set_priority_class(low_impact ? PriorityClass::below_normal : PriorityClass::normal);
}

void AppController::_set_high_res_timer(bool active) {
  std::lock_guard lock(_high_res_timer_lock);
  if (active == _high_res_timer_on) return;
  const bool ok = active ? process_tuning_->begin_timer_resolution(TIMER_PERIOD_MS)
                         : process_tuning_->end_timer_resolution(TIMER_PERIOD_MS);
  _high_res_timer_on = ok ? active : false;
}

void AppController::apply_thread_priority() {
  // Each output thread remembers which request of which tuning object it applied last.
  thread_local std::pair<const ProcessTuning*, uint64_t> applied{nullptr, 0};
  const std::pair<const ProcessTuning*, uint64_t> wanted{process_tuning_.get(), process_tuning_->priority_version()};
  if (applied == wanted) return;
  applied = wanted;
  process_tuning_->apply_priority_to_current_thread();
}

void AppController::reap_retired_threads() {
  std::erase_if(_retired_threads, [](TimedThread& thread) { return thread.join_for(0.0); });
}

}  // namespace brilvane
