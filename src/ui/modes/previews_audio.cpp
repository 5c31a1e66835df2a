// The strip previews of the music, palette and scene pages and the audio controls of the music
// page. The previews-and-audio issue builds them in full (the preview analyser, the music preview
// branches, the scene and palette effect renders, the output-device list).
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include "ui/text/captions.h"
#include "ui/text/palette_tables.h"
#include "ui/text/scene_tables.h"
#include "ui/widgets/scene_strip_preview.h"
#include "ui/window/main_window.h"

namespace brilvane {
namespace {

inline constexpr int PREVIEW_LEDS = 38;

const SceneOption* scene_option(const std::vector<SceneOption>& options, const std::string& key) {
  for (const SceneOption& option : options)
    if (option.key == key) return &option;
  return options.empty() ? nullptr : &options.front();
}

void show_black(SceneStripPreview* strip) {
  if (!strip) return;
  const LedFrame& shown = strip->frame();
  if (std::all_of(shown.begin(), shown.end(), [](const Rgb& led) { return led == Rgb{}; })) return;
  strip->set_frame(LedFrame(PREVIEW_LEDS));
}

}  // namespace

// For now: lists the controller analyser's PC audio choices; nothing is handed to the analysers.
void MainWindow::_refresh_audio_output_options() {
  if (!audio_output_combo) return;
  const std::vector<PcOutputDeviceEntry> devices = controller->audio_analyzer->list_pc_output_devices();
  {
    const QSignalBlocker blocked(audio_output_combo);
    audio_output_combo->clear();
    for (const PcOutputDeviceEntry& device : devices)
      audio_output_combo->addItem(QString::fromStdString(device.label), QVariant::fromValue(device.id));
    if (devices.empty()) {
      audio_output_combo->addItem(_active_text().text("music_preview_unavailable", "unavailable"), -1);
      _pc_output_device_idx.reset();
    }
    const int stored = _pc_output_device_idx ? audio_output_combo->findData(*_pc_output_device_idx) : -1;
    audio_output_combo->setCurrentIndex(std::max(0, stored));
  }
  audio_output_combo->setEnabled(!devices.empty());
  _sync_music_source_controls();
}

void MainWindow::_set_audio_output_placeholder() {
  if (!audio_output_combo) return;
  _sync_music_source_controls();
  audio_output_combo->setEnabled(false);
  const QSignalBlocker blocked(audio_output_combo);
  audio_output_combo->clear();
  audio_output_combo->addItem("...", -1);
  audio_output_combo->setCurrentIndex(0);
}

// For now: offers the controller's microphone unless a connected controller reported that it has none.
void MainWindow::_sync_audio_source_capabilities() {
  if (!audio_source_combo) return;
  const Json info = controller->get_ambient_controller_info();
  const bool may = !info.value("connected", false) || !info.value("has_microphone_known", false) ||
                   info.value("has_microphone", true);
  _controller_has_microphone = may;
  const int mic_index = audio_source_combo->findData("mic");
  {
    const QSignalBlocker blocked(audio_source_combo);
    if (may && mic_index < 0) {
      audio_source_combo->insertItem(0, _active_text().text("audio_mic"), "mic");
      if (_music_source == "pc") audio_source_combo->setCurrentIndex(audio_source_combo->findData("pc"));
    } else if (!may && mic_index >= 0) {
      audio_source_combo->removeItem(mic_index);
      audio_source_combo->setCurrentIndex(std::max(0, audio_source_combo->findData("pc")));
    }
  }
  if (!may && _music_source != "pc") {
    _music_source = "pc";
    controller->set_audio_source("pc");
    if (!_initializing) _save_user_settings();
  }
  audio_source_combo->setToolTip(
      may ? QString() : _active_text().text("controller_mic_unavailable",
                                            "Controller microphone is not available on this device."));
  _sync_music_source_controls();
}

void MainWindow::_sync_music_source_controls() {
  if (btn_audio_settings) {
    btn_audio_settings->setVisible(_show_full_audio_tuning);
    btn_audio_settings->setEnabled(_music_source == "pc");
  }
  if (music_effect_box) music_effect_box->setVisible(_show_full_audio_tuning);
  const bool pc = _music_source == "pc";
  if (lbl_audio_output) lbl_audio_output->setVisible(pc);
  if (audio_output_combo) audio_output_combo->setVisible(pc);
}

// For now: shows the preview card only for the PC source; the preview analyser never runs.
void MainWindow::_sync_music_preview_audio_state() {
  if (music_preview_card) music_preview_card->setVisible(_music_source == "pc");
  _music_preview_audio_active = false;
}

void MainWindow::_update_palette_preview() { _update_palette_preview(_palette_profile_from_ui()); }

// For now: the profile's colour along the strip (a combination's four colours in four runs).
void MainWindow::_update_palette_preview(const PaletteProfile& profile) {
  if (!palette_preview_title) return;
  const std::string tab = profile.value("tab", "color");
  LedFrame frame(PREVIEW_LEDS);
  if (tab == "combo") {
    const PaletteCombination& combination = _palette_combo_by_key(profile.value("combo", ""));
    for (size_t led = 0; led < frame.size(); ++led)
      frame[led] = combination.colors[led * combination.colors.size() / frame.size()];
  } else {
    const Json color = profile.value("color", Json::array({255, 0, 0}));
    const Rgb rgb{static_cast<uint8_t>(color[0].get<int>()), static_cast<uint8_t>(color[1].get<int>()),
                  static_cast<uint8_t>(color[2].get<int>())};
    std::fill(frame.begin(), frame.end(), rgb);
  }
  palette_preview_strip->set_frame(frame);
  const TextTable& t = _active_text();
  palette_preview_title->setText(t.text("palette_preview", "Strip Preview") + " | " +
                                 t.text("palette_tab_" + tab, title_case(QString::fromStdString(tab))));
  palette_preview_track->clear();
}

void MainWindow::_update_scene_preview() { _update_scene_preview(_scene_profile_from_ui()); }

// For now: one frame of the scene's engine mode in its palette colour, and the title and current choice.
void MainWindow::_update_scene_preview(const SceneProfile& profile) {
  if (!scene_preview_title) return;
  const std::string lang = _resolved_language();
  const std::string mode = profile.value("mode", "wave");
  const SceneOption* palette = scene_option(SCENE_PALETTE_OPTIONS(), profile.value("palette", "ocean"));
  const Rgb base = palette ? palette->rgb : Rgb{60, 140, 255};
  scene_preview_strip->set_frame(controller->effect_engine->render(mode, PREVIEW_LEDS, nullptr, nullptr, nullptr,
                                                                   controller->scene_manager->speed(), 1.0,
                                                                   {base.r, base.g, base.b}));
  const TextTable& t = _active_text();
  const std::string group = profile.value("group", "Mood");
  scene_preview_title->setText(t.text("scene_preview_strip", "Strip Preview") + " | " +
                               _scene_group_display_name(group, lang) + " | " +
                               _scene_i18n(SCENE_MODE_TEXT(), mode, QString::fromStdString(mode), lang));
  scene_preview_track->setText(t.text("scene_current", "Current") + ": " +
                               QStringList{scene_style_combo->currentText(), scene_palette_combo->currentText(),
                                           scene_speed_combo->currentText(), scene_intensity_combo->currentText()}
                                   .join(QString::fromUtf8(" · ")));
}

// For now: the title and a waiting line over a dark strip; no audio is analysed for the preview.
void MainWindow::_update_music_preview() {
  if (!music_preview_title) return;
  const TextTable& t = _active_text();
  music_preview_title->setText(t.text("music_preview", "Music Preview"));
  music_preview_track->setText(t.text("music_preview_waiting", "Waiting for PC audio..."));
  music_preview_strip->set_frame(LedFrame(PREVIEW_LEDS, Rgb{18, 30, 58}));
}

// For now: black strips while the output is off; otherwise the shown page's preview again.
void MainWindow::_tick_scene_animation() {
  if (!isVisible() || isMinimized()) return;
  if (!controller->running) {
    show_black(palette_preview_strip);
    show_black(scene_preview_strip);
    show_black(music_preview_strip);
    return;
  }
  if (mode_stack->currentIndex() == 3) _update_scene_preview();
  else if (mode_stack->currentIndex() == 2) _update_palette_preview();
}

// For now: hands the chosen source to the controller and stores it.
void MainWindow::_audio_source_changed(int) {
  std::string source = audio_source_combo->currentData().toString().toStdString();
  if (source != "mic" || _controller_has_microphone == false) source = "pc";
  _music_source = source;
  controller->set_audio_source(source);
  _sync_music_source_controls();
  _sync_music_preview_audio_state();
  if (_initializing) return;
  _save_user_settings();
  _log(QString::fromStdString("Audio source: " + source));
}

// For now: remembers the chosen output device.
void MainWindow::_audio_output_changed(int) {
  const int id = audio_output_combo->currentData().toInt();
  if (id >= 0) _pc_output_device_idx = id;
  else _pc_output_device_idx.reset();
}

}  // namespace brilvane
