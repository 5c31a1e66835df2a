// The palette and scene pages' strip previews, rendered through the controller's own effect
// engine, and the 40 ms tick that animates the shown page's preview or blacks every strip out
// while the output is off.
#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>

#include "transport/protocol_constants.h"
#include "ui/modes/preview_tick.h"
#include "ui/text/captions.h"
#include "ui/text/palette_tables.h"
#include "ui/text/scene_tables.h"
#include "ui/widgets/scene_strip_preview.h"
#include "ui/window/main_window.h"

namespace brilvane {
namespace {

inline constexpr int PREVIEW_LEDS = static_cast<int>(AMBIENT_TOTAL_PIXELS);

const SceneOption* scene_option(const std::vector<SceneOption>& options, const std::string& key) {
  for (const SceneOption& option : options)
    if (option.key == key) return &option;
  return options.empty() ? nullptr : &options.front();
}

}  // namespace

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

void MainWindow::_clear_previews_to_black() {
  const LedFrame black(PREVIEW_LEDS);
  // A strip already black is not repainted: the tick runs every 40 ms while the output is off.
  for (SceneStripPreview* strip : {music_preview_strip, palette_preview_strip, scene_preview_strip})
    if (strip && strip->frame() != black) strip->set_frame(black);
  if (music_preview_track) music_preview_track->setText("Power OFF");
}

void MainWindow::_tick_scene_animation() {
  switch (preview_tick_action(isVisible(), isMinimized(), controller->running, mode_stack->currentIndex())) {
    case PreviewTickAction::Nothing:
      return;
    case PreviewTickAction::Black:
      _clear_previews_to_black();
      return;
    case PreviewTickAction::Scene:
      _update_scene_preview();
      return;
    case PreviewTickAction::Palette:
      _update_palette_preview();
      return;
    case PreviewTickAction::Music:
      _sync_music_preview_audio_state();
      _update_music_preview();
      return;
  }
}

}  // namespace brilvane
