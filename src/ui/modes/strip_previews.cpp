// The palette and scene pages' strip previews, rendered through the controller's own effect
// engine, and the 40 ms tick that animates the shown page's preview or blacks every strip out
// while the output is off.
#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>

#include "transport/protocol_constants.h"
#include "ui/modes/palette_effect.h"
#include "ui/modes/preview_tick.h"
#include "ui/modes/scene_effect.h"
#include "ui/text/captions.h"
#include "ui/text/scene_tables.h"
#include "ui/widgets/in_sight.h"
#include "ui/widgets/scene_strip_preview.h"
#include "ui/window/main_window.h"

namespace brilvane {
namespace {

// Rendered and black frames share this size, which lets _clear_previews_to_black compare a strip's
// frame with a black one.
inline constexpr int PREVIEW_LEDS = static_cast<int>(AMBIENT_TOTAL_PIXELS);

// One frame of an effect at the ambient controller's size, without the output path's own steps.
LedFrame render_preview(const EffectEngine& engine, const EffectSpec& spec, double speed, double brightness) {
  // The caller decides which global factor shows: the palette preview follows the brightness with
  // speed fixed at 1.0, the scene preview follows the speed with brightness fixed at 1.0.
  return engine.render(spec.mode, PREVIEW_LEDS, nullptr, nullptr, &spec.params, speed, brightness, spec.color);
}

}  // namespace

// The empty map stands for "no profile given" and makes the overload read the page's own controls.
void MainWindow::_update_palette_preview() { _update_palette_preview(Json::object()); }

void MainWindow::_update_palette_preview(const PaletteProfile& profile) {
  // A null title means there is nothing to draw on yet. The strip and the track label are used
  // below without a check of their own, so they must exist whenever the title does.
  if (!palette_preview_title) return;
  const TextTable& t = _active_text();
  const PaletteProfile p = profile.is_object() && !profile.empty() ? profile : _palette_profile_from_ui();
  const EffectSpec spec = _palette_effect_from_profile(p);
  palette_preview_strip->set_animation_frame(
      render_preview(*controller->effect_engine, spec, 1.0, controller->scene_manager->brightness()));
  // The member is tested before it is read: a missing or non-text tab counts as "color".
  const std::string tab = p.contains("tab") && p["tab"].is_string() ? p["tab"].get<std::string>() : "color";
  palette_preview_title->setText(t.text("palette_preview", "Strip Preview") + " | " +
                                 t.text("palette_tab_" + tab, title_case(QString::fromStdString(tab))));
  palette_preview_track->clear();
}

void MainWindow::_update_scene_preview() { _update_scene_preview(Json::object()); }

void MainWindow::_update_scene_preview(const SceneProfile& profile) {
  if (!scene_preview_title) return;
  const TextTable& t = _active_text();
  const std::string lang = _resolved_language();
  const SceneProfile p = profile.is_object() && !profile.empty() ? profile : _scene_profile_from_ui();
  const EffectSpec spec = _scene_effect_from_profile(p);
  scene_preview_strip->set_animation_frame(
      render_preview(*controller->effect_engine, spec, controller->scene_manager->speed(), 1.0));
  const std::string group = p.contains("group") && p["group"].is_string() ? p["group"].get<std::string>() : "Mood";
  // The title takes the mode from the effect, not from the profile, so a mode text without a
  // branch of its own appears as "solid".
  scene_preview_title->setText(t.text("scene_preview_strip", "Strip Preview") + " | " +
                               _scene_group_display_name(group, lang) + " | " +
                               _scene_i18n(SCENE_MODE_TEXT(), spec.mode, QString::fromStdString(spec.mode), lang));
  // These captions come from the lists even when a profile was passed in, so they match the strip
  // only if the lists already show that profile. The scene page's callers ensure this by passing
  // what they have just read from the lists.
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
  const int page = mode_stack->currentIndex();
  // Only pages 2 and 3 have a strip to test here; for any other page the pointer is null and
  // strip_hidden stays false.
  const QWidget* strip = page == 2 ? palette_preview_strip : page == 3 ? scene_preview_strip : nullptr;
  const bool strip_hidden = strip && hidden_under_modal_dialog(*strip);
  // The decision is made once from the window, controller and page state, before anything is
  // rendered, so a tick that ends in Nothing costs no frame.
  switch (preview_tick_action(isVisible(), isMinimized(), controller->running, page, strip_hidden)) {
    case PreviewTickAction::Nothing:
      return;
    case PreviewTickAction::Black:
      _clear_previews_to_black();
      return;
    case PreviewTickAction::Scene:
      // Without an argument the lists are read again on each such tick, so the animation picks up
      // a changed choice by itself.
      _update_scene_preview();
      return;
    case PreviewTickAction::Palette:
      _update_palette_preview();
      return;
    case PreviewTickAction::Music:
      // The audio state is synced before the preview is updated, so the order of these two calls
      // matters.
      _sync_music_preview_audio_state();
      _update_music_preview();
      return;
  }
}

}  // namespace brilvane
