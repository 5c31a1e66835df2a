// The music page's audio controls and previews in a real window: the preview analyser starting
// and stopping with the window, the page and the output; the source choice and the microphone
// capability; the output-device row; the preview tick while the output is off; and one live run
// in which a tone played into the test sound server reaches the music preview.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QStackedWidget>

#include "support/fake_audio_system.h"
#include "support/fake_portaudio_backend.h"
#include "support/held_call.h"
#include "support/required_service.h"
#include "support/temp_folder.h"
#include "support/tone_player.h"
#include "ui/modes/preview_frames.h"
#include "ui/modes/scene_effect.h"
#include "ui/modes/window_log_lines.h"
#include "ui/application_child.h"
#include "ui/child_checks.h"
#include "ui/event_loop.h"
#include "ui/widgets/scene_strip_preview.h"
#include "ui/widgets/visual_mapped_slider.h"
#include "ui/widgets/widget_probe.h"
#include "ui/window/window_fixture.h"
#include "utils/json_text.h"

namespace brilvane {
namespace {

// The preview analyser on scripted endpoints: "Speakers" (the default) and "USB" play silence,
// "Line" records silence. `opens` counts the endpoint enumerations each start makes.
struct ScriptedPreviewEndpoints {
  std::shared_ptr<testing::FakeAudioSystem> endpoints = std::make_shared<testing::FakeAudioSystem>();
  AudioAnalyzer* made = nullptr;

  ScriptedPreviewEndpoints() {
    const auto silent = [](const std::string& name) {
      testing::FakeEndpointSpec spec;
      spec.friendly_name = name;
      spec.id = "server." + name;
      spec.packets = {testing::FakePacket{testing::float_bytes(std::vector<float>(960, 0.0f)), 480}};
      spec.repeat_last_packet = true;
      return spec;
    };
    endpoints->render = {silent("Speakers"), silent("USB")};
    endpoints->capture = {silent("Line")};
    endpoints->default_render[platform::E_MULTIMEDIA] = 0;
  }
  std::function<std::unique_ptr<AudioAnalyzer>()> factory() {
    return [this] {
      auto analyzer = std::make_unique<AudioAnalyzer>(
          32, AudioAnalyzerBackends{endpoints, std::make_shared<testing::FakePortAudioBackend>()});
      made = analyzer.get();
      return analyzer;
    };
  }
  int opens() { return endpoints->log.read(&testing::FakeAudioLog::enumerators); }
};

// Refreshes the PC audio device row and waits for the list the sound worker reads.
void refresh_output_list(MainWindow& m) {
  m._refresh_audio_output_options();
  test::process_until(5000, [&m] { return !m._sound_worker->busy(); });
}

// Lets the sound worker hand the choices made so far to the output's analyser.
void settle_worker(MainWindow& m) { test::process_until(5000, [&m] { return !m._sound_worker->busy(); }); }

QStringList item_texts(const QComboBox& combo) {
  QStringList texts;
  for (int i = 0; i < combo.count(); ++i) texts << combo.itemText(i);
  return texts;
}

// The ambient controller as its stored device data describe it.
Device ambient_controller(const Json& metadata) {
  Device device;
  device.name = "strip";
  device.protocol = PROTOCOL_AMBIENT_HID_V1;
  device.metadata = metadata;
  return device;
}

// With the output off the music strip is black, so nothing is recorded for it: on the music page
// of a shown window, for the PC source and a preset that needs audio (every preset does), whatever
// the user changes.
TEST(PreviewAnalyser, RecordsNothingWhileTheOutputIsOff) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    ScriptedPreviewEndpoints scripted;
    test::TestWindow w({.preview_analyzer = scripted.factory()});
    MainWindow& m = *w;
    m.show();
    m.mode_stack->setCurrentIndex(1);
    m._sync_music_preview_audio_state();
    m._update_music_preview();
    refresh_output_list(m);
    m.audio_output_combo->setCurrentIndex(m.audio_output_combo->findText("USB (Loopback)"));
    m._tick_scene_animation();
    check(scripted.made != nullptr && !scripted.made->is_active() && !scripted.made->get_active_pc_source(),
          "the preview analyser records nothing");
    check(test::all_black(*m.music_preview_strip) && m.music_preview_track->text() == "Power OFF", "the strip is black");
    return check.failures();
  });
}

TEST(AudioSource, MicrophoneChoiceReachesEveryReceiverAndTheControls) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    ScriptedPreviewEndpoints scripted;
    test::TestWindow w({.preview_analyzer = scripted.factory()});
    MainWindow& m = *w;
    m._group_modes["monitor_strip"] = "music";
    m.show();
    m.mode_stack->setCurrentIndex(1);
    refresh_output_list(m);
    check(m.audio_source_combo->findData("mic") == 0 && m.audio_source_combo->toolTip().isEmpty(),
          "no controller: the microphone is offered first");

    m.audio_source_combo->setCurrentIndex(m.audio_source_combo->findData("mic"));
    check(m._music_source == "mic", "stored");
    settle_worker(m);
    check(w.controller().audio_analyzer->source() == "mic" && scripted.made->source() == "mic", "both analysers");
    const GroupState* strip = w.controller().group_state("monitor_strip").get();
    check(strip && strip->mode_params.value("audio_source", "") == "controller_mic",
          "music group re-applied");
    check(m.audio_output_combo->isHidden() && m.lbl_audio_output->isHidden(), "output row hidden");
    // The pages are locked while the output is off: the controls' own state is read below the page stack.
    check(!m.btn_audio_settings->isEnabledTo(m.mode_stack), "settings button disabled");
    for (auto& [key, slider] : m.music_effect_sliders)
      check(!slider->isEnabledTo(m.mode_stack), "slider disabled: " + key);
    check(m.music_preview_card->isHidden() && !scripted.made->is_active(), "card hidden, no capture");
    check(!m._support_logs->logs().empty() && m._support_logs->logs()[0].endsWith("] Audio source: mic"), "logged");
    check(w.saved_settings()["ui"].value("music_source", "") == "mic", "saved");

    m.audio_source_combo->setCurrentIndex(m.audio_source_combo->findData("pc"));
    check(m._music_source == "pc", "back to PC audio");
    check(!m.audio_output_combo->isHidden() && m.btn_audio_settings->isEnabledTo(m.mode_stack), "row and button back");
    return check.failures();
  });
}

TEST(AudioSource, ControllerWithoutMicrophoneWithdrawsTheItemAndFallsBack) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    ScriptedPreviewEndpoints scripted;
    test::TestWindow w({.settings = {{"ui", {{"music_source", "mic"}}}}, .preview_analyzer = scripted.factory()});
    MainWindow& m = *w;
    check(m._music_source == "mic", "stored microphone choice kept while nothing is known");
    refresh_output_list(m);
    check(m.audio_output_combo->isHidden(), "row hidden for the microphone");
    AppControllerTestPeer peer(w.controller());
    peer.set_primary_route(nullptr, ambient_controller({{"has_microphone_known", true}, {"has_microphone", false}}));
    const size_t logs = m._support_logs->logs().size();
    m._sync_audio_source_capabilities();
    check(m.audio_source_combo->findData("mic") < 0 && m.audio_source_combo->currentData() == "pc", "item removed");
    settle_worker(m);
    check(m._music_source == "pc" && w.controller().audio_analyzer->source() == "pc" &&
              scripted.made->source() == "pc",
          "fell back to PC audio everywhere");
    check(w.saved_settings()["ui"].value("music_source", "") == "pc", "saved");
    check(m._support_logs->logs().size() == logs, "no log line");
    check(!m.audio_output_combo->isHidden(), "the output row shows again at once");
    check(m.audio_source_combo->toolTip().contains("no controller microphone"), "tooltip explains");

    peer.set_primary_route(nullptr, ambient_controller({{"has_microphone_known", true}, {"has_microphone", true}}));
    m._sync_audio_source_capabilities();
    check(m.audio_source_combo->findData("mic") == 0 && m.audio_source_combo->currentData() == "pc" &&
              m.audio_source_combo->toolTip().isEmpty(),
          "microphone back at the top, PC audio stays current");
    return check.failures();
  });
}

// The choice is saved at once, by the sound server's device name: after a restart with the devices
// listed in another order, or described in another language, it is the same device; with the device
// gone, the default output, and the log says so. A description an older file kept is found once and
// then saved as the device name.
TEST(AudioOutputDevice, TheChoiceSurvivesARestartByTheServersDeviceName) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    Json saved_ui;
    {
      ScriptedPreviewEndpoints scripted;
      test::TestWindow w({.preview_analyzer = scripted.factory()});
      refresh_output_list(*w);
      w->audio_output_combo->setCurrentIndex(w->audio_output_combo->findText("USB (Loopback)"));
      saved_ui = w.saved_settings()["ui"];
      check(saved_ui.value("audio_output_name", "") == "server.USB", "saved by device name: " + saved_ui.dump());
    }
    struct Restart {
      const char* name;
      Json ui;
      std::vector<std::pair<std::string, std::string>> render;  // device name, description
      QString shown;
      bool logged_gone;
      std::string saved;  // the name saved once the list is read
    };
    const Json description_kept = {{"audio_output_name", "USB (Loopback)"}};
    const Restart restarts[] = {
        {"reordered", saved_ui, {{"server.USB", "USB"}, {"server.Speakers", "Speakers"}}, "USB (Loopback)", false,
         "server.USB"},
        {"described in German", saved_ui, {{"server.Speakers", "Lautsprecher"}, {"server.USB", "USB-Kopfhörer"}},
         "USB-Kopfhörer (Loopback)", false, "server.USB"},
        {"gone", saved_ui, {{"server.Speakers", "Speakers"}}, "Auto (Default Output)", true, ""},
        {"description from an older file", description_kept, {{"server.Speakers", "Speakers"}, {"server.USB", "USB"}},
         "USB (Loopback)", false, "server.USB"},
    };
    for (const Restart& r : restarts) {
      ScriptedPreviewEndpoints scripted;
      std::vector<testing::FakeEndpointSpec> render;
      for (const auto& [device_name, description] : r.render) {
        testing::FakeEndpointSpec spec = scripted.endpoints->render.front();
        spec.id = device_name;
        spec.friendly_name = description;
        render.push_back(spec);
      }
      scripted.endpoints->render = render;
      test::TestWindow w({.settings = {{"ui", r.ui}}, .preview_analyzer = scripted.factory()});
      refresh_output_list(*w);
      check(w->audio_output_combo->currentText() == r.shown,
            std::string(r.name) + ": shows " + w->audio_output_combo->currentText().toStdString());
      check(test::logged(*w, "Audio output device not found: server.USB; using the default output") == r.logged_gone,
            std::string(r.name) + ": the log line");
      check(w->_pc_output_device_name == r.saved, std::string(r.name) + ": kept as " + w->_pc_output_device_name);
    }
    return check.failures();
  });
}

TEST(AudioOutputDevice, ListChoiceAndHandOver) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    ScriptedPreviewEndpoints scripted;
    test::TestWindow w({.preview_analyzer = scripted.factory()});
    MainWindow& m = *w;
    check(item_texts(*m.audio_output_combo) == QStringList{"..."} && !m.audio_output_combo->isEnabled(),
          "constructed: the disabled placeholder");

    m._pc_output_device_idx = -1005;  // an endpoint that is gone
    refresh_output_list(m);
    check(item_texts(*m.audio_output_combo) ==
              QStringList{"Auto (Default Output)", "Speakers (Loopback)", "USB (Loopback)", "Line"},
          "listed: " + item_texts(*m.audio_output_combo).join("|").toStdString());
    check(m.audio_output_combo->currentIndex() == 0 && m._pc_output_device_idx == -1, "gone: automatic, held as -1");

    m.show();
    m.mode_stack->setCurrentIndex(1);
    m._sync_music_preview_audio_state();
    m.audio_output_combo->setCurrentIndex(m.audio_output_combo->findData(qlonglong(-2000)));
    check(m._pc_output_device_idx == -2000 && m._pc_output_device_name == "server.Line", "recording endpoint stored");

    m.audio_output_combo->setCurrentIndex(0);
    check(!m._pc_output_device_idx && m._pc_output_device_name.empty(), "automatic item stores none");
    return check.failures();
  });
}

// The sound library does not answer the list (its open waits on a FIFO): the device row says so
// and offers nothing, the power still switches the output on and off and a feedback ticket is
// stored meanwhile, and the list the library gives late fills the row.
TEST(AudioOutputDevice, AListTheSoundLibraryDoesNotAnswerIsToldAndHoldsUpNoPowerPress) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    ScriptedPreviewEndpoints scripted;
    const testing::HeldCall library;
    scripted.endpoints->on_create = library.call();
    test::TestWindow w({.preview_analyzer = scripted.factory()});
    MainWindow& m = *w;
    // The output's analyser asks the same sound library.
    w.controller().audio_analyzer = std::make_unique<AudioAnalyzer>(
        32, AudioAnalyzerBackends{scripted.endpoints, std::make_shared<testing::FakePortAudioBackend>()});
    m._refresh_audio_output_options();
    const QString not_answering = m._active_text().text("sound_server_not_answering");
    check(test::process_until(10000, [&] { return item_texts(*m.audio_output_combo) == QStringList{not_answering}; }),
          "the row tells: " + item_texts(*m.audio_output_combo).join("|").toStdString());
    // The pages are locked while the output is off: the row's own state is read below the page stack.
    check(!m.audio_output_combo->isEnabledTo(m.mode_stack), "and offers nothing");
    check(test::logged(m, not_answering), "the status line tells");

    m.power_btn->click();
    check(test::process_until(5000, [&] { return w.controller().running && !m._output_power->busy(); }),
          "the output starts");
    m.power_btn->click();
    check(test::process_until(5000, [&] { return !w.controller().running && !m._output_power->busy(); }),
          "the output stops");
    // A feedback ticket is stored meanwhile, with the outputs the library listed so far: none.
    const auto submitted_options = [&] {
      const Json ticket = {{"ticket_type", "work_order"}, {"machine_id", m._machine_id}, {"order_no", ""},
                           {"contact", "user@example.com"}, {"issue", "dark"}, {"created_at", "2026-05-16T09:05:07"}};
      std::optional<FeedbackTab::FeedbackOutcome> outcome;
      m._submit_feedback(ticket, [&](const FeedbackTab::FeedbackOutcome& done) { outcome = done; });
      if (!test::process_until(5000, [&] { return outcome.has_value(); })) return Json();
      const std::string records = test::read_bytes(w.settings_path.parent_path() / "feedback_logs.jsonl");
      const std::optional<Json> last = parse_json_text(records.substr(records.rfind('\n', records.size() - 2) + 1));
      return last ? last->value("ui_audio_output_options", Json()) : Json();
    };
    check(submitted_options() == Json::array(), "the feedback waited for the sound library");
    check(!library.ran_out(), "the power or the feedback waited for the sound library");

    library.release();
    check(test::process_until(5000, [&] { return m.audio_output_combo->count() == 4; }),
          "the late list fills the row: " + item_texts(*m.audio_output_combo).join("|").toStdString());
    check(m.audio_output_combo->isEnabledTo(m.mode_stack), "to choose from");
    check(submitted_options().size() == 4, "the next ticket names the outputs listed");
    return check.failures();
  });
}

TEST(PreviewTick, OutputOffBlacksEveryStripAndMinimisedChangesNothing) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    ScriptedPreviewEndpoints scripted;
    test::TestWindow w({.preview_analyzer = scripted.factory()});
    MainWindow& m = *w;
    m.show();
    const QString palette_title = m.palette_preview_title->text();
    m._tick_scene_animation();
    check(test::all_black(*m.music_preview_strip) && test::all_black(*m.palette_preview_strip) &&
              test::all_black(*m.scene_preview_strip) && m.music_preview_strip->frame().size() == 38,
          "three black strips of 38");
    check(m.music_preview_track->text() == "Power OFF" && m.palette_preview_title->text() == palette_title,
          "powered-off caption, titles kept");

    m.palette_preview_strip->set_frame(LedFrame(38, Rgb{9, 9, 9}));
    m.showMinimized();
    m._tick_scene_animation();
    check(!test::all_black(*m.palette_preview_strip), "minimised: nothing changes");
    return check.failures();
  });
}

// A strip that a dialog over the window hides is not painted; it is again once the dialog leaves
// any part of it in sight.
TEST(PreviewTick, AStripHiddenUnderADialogIsLeftAlone) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    ScriptedPreviewEndpoints scripted;
    test::TestWindow w({.preview_analyzer = scripted.factory()});
    MainWindow& m = *w;
    m.show();
    w.controller().running = true;  // only the flag: the tick reads nothing else of the output
    const LedFrame marker(38, Rgb{9, 9, 9});
    for (const int page : {2, 3}) {
      m.mode_stack->setCurrentIndex(page);
      SceneStripPreview& strip = page == 2 ? *m.palette_preview_strip : *m.scene_preview_strip;
      QDialog dialog(&m);
      dialog.setWindowModality(Qt::WindowModal);
      dialog.setGeometry(m.frameGeometry().adjusted(-20, -20, 20, 20));
      dialog.show();
      strip.set_frame(marker);
      m._tick_scene_animation();
      check(strip.frame() == marker, "page " + std::to_string(page) + ": hidden, not painted");

      dialog.setGeometry(QRect(strip.mapToGlobal(QPoint(5, 0)).x(), dialog.y(), dialog.width(), dialog.height()));
      m._tick_scene_animation();
      check(strip.frame() != marker, "page " + std::to_string(page) + ": partly in sight, painted");

      strip.set_frame(marker);
      dialog.close();
      m._tick_scene_animation();
      check(strip.frame() != marker, "page " + std::to_string(page) + ": the dialog closed, painted");
    }
    w.controller().running = false;
    return check.failures();
  });
}

// Partly under a dialog, the animated strip repaints only the part in sight; once the dialog has
// closed, the next frame repaints it whole.
TEST(PreviewTick, AStripPartlyUnderADialogRepaintsOnlyThePartInSight) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    ScriptedPreviewEndpoints scripted;
    test::TestWindow w({.preview_analyzer = scripted.factory()});
    MainWindow& m = *w;
    m.show();
    m.mode_stack->setCurrentIndex(3);
    SceneStripPreview& strip = *m.scene_preview_strip;
    const auto tick = [&] {
      m._scene_timer->stop();  // only these ticks paint
      w.controller().running = true;  // only the flag: the tick reads nothing else of the output
      m._tick_scene_animation();
      w.controller().running = false;
      test::process_for(50);
    };
    QCoreApplication::processEvents();
    test::PaintRecorder recorder(strip);
    QDialog dialog(&m);
    dialog.setWindowModality(Qt::WindowModal);
    const int uncovered_from = strip.width() / 2;
    const QRect window = m.frameGeometry();
    dialog.setGeometry(QRect(QPoint(window.left() - 20, window.top() - 20),
                             QPoint(strip.mapToGlobal(QPoint(uncovered_from, 0)).x() - 1, window.bottom() + 20)));
    dialog.show();
    test::process_for(200);  // the window settles under the dialog
    recorder.forget();
    tick();
    check(!recorder.painted.isEmpty(), "the part in sight is painted");
    check(recorder.painted.boundingRect().left() >= uncovered_from,
          "the covered part is not: painted from x " + std::to_string(recorder.painted.boundingRect().left()));

    dialog.close();
    test::process_for(200);
    recorder.forget();
    tick();
    check(recorder.painted.boundingRect() == strip.visibleRegion().boundingRect(),
          "painted whole once the dialog has closed");
    return check.failures();
  });
}

TEST(PreviewTick, RunningOutputRendersTheShownPalettePageWithTheGlobalBrightness) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    ScriptedPreviewEndpoints scripted;
    test::TestWindow w({.preview_analyzer = scripted.factory()});
    MainWindow& m = *w;
    m.show();
    w.controller().scene_manager->set_brightness(0.3);
    m._set_palette_ui_by_profile({{"tab", "color"}, {"color", {255, 0, 0}}});
    m.mode_stack->setCurrentIndex(2);
    m._tick_scene_animation();  // output off
    check(test::all_black(*m.palette_preview_strip), "output off: black");
    w.controller().running = true;  // only the flag: the tick reads nothing else of the output
    m._tick_scene_animation();
    w.controller().running = false;
    const Rgb led = m.palette_preview_strip->frame().front();
    check(led.r >= 75 && led.r <= 77 && led.g == 0 && led.b == 0,
          "red at brightness 0.3: " + std::to_string(led.r) + "," + std::to_string(led.g) + "," + std::to_string(led.b));
    check(m.palette_preview_title->text() == "Strip Preview | " + m._active_text().text("palette_tab_color"),
          "title: " + m.palette_preview_title->text().toStdString());
    check(m.palette_preview_track->text().isEmpty(), "no caption");

    // The scene preview ignores the global brightness; an unknown mode renders (and is named) solid.
    const SceneProfile scene = {{"group", "Mood"}, {"mode", "no_such_mode"}, {"style", "flow"},
                                {"palette", "ocean"}, {"speed", "s3"},      {"intensity", "i3"}};
    m._update_scene_preview(scene);
    const EffectSpec spec = _scene_effect_from_profile(scene);
    check(spec.mode == "solid" &&
              m.scene_preview_strip->frame() == w.controller().effect_engine->render("solid", 38, nullptr, nullptr,
                                                                                      &spec.params, 1.0, 1.0, spec.color),
          "full-brightness solid frame");
    check(m.scene_preview_title->text().endsWith(" | Solid"), "named by the engine mode: " +
                                                                  m.scene_preview_title->text().toStdString());
    return check.failures();
  });
}

// The music page of a running output: the output's analyser records the tone, the window's own
// analyser nothing.
TEST(MusicPreviewLive, ToneInTheTestSinkReachesTheOutputsAnalyserOnly) {
  BRILVANE_NEEDS_SERVICE(testing::test_sink().empty(), "no PulseAudio test sink (run under scripts/test_services.sh)");
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w({.steady_clock = true});
    MainWindow& m = *w;
    refresh_output_list(m);
    check(item_texts(*m.audio_output_combo).filter("(Loopback)").size() == 1,
          "the sink's loopback entry: " + item_texts(*m.audio_output_combo).join("|").toStdString());
    m.show();
    testing::TonePlayer tone(testing::test_sink(), 2000.0, 15.0, ::testing::TempDir());
    check(tone.started(), "tone playing");
    m.power_btn->click();
    test::process_until(10000, [&] { return w.controller().running && !m._output_power->busy(); });
    m.rb_music->click();  // the mode buttons unlock once the output runs
    const AudioAnalyzer& output = *w.controller().audio_analyzer;
    const bool heard = test::process_until(15000, [&] { return output.is_active() && output.get_level() > 0.01; });
    check(heard, "the output's analyser hears the tone: " + output.get_last_error());
    check(!m._preview_audio_analyzer->is_active(), "the window's own analyser records nothing");
    w->close();
    return check.failures();
  });
}

}  // namespace
}  // namespace brilvane
