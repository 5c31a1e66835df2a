// The music page's preview card while the output runs: the output's own music frame, or a frame
// rendered from the spectrum, and a caption that tells which; black while the output is off.
#include <QLabel>
#include <QStackedWidget>

#include "transport/protocol_constants.h"
#include "ui/modes/music_preview_branch.h"
#include "ui/text/captions.h"
#include "ui/widgets/scene_strip_preview.h"
#include "ui/window/main_window.h"

namespace brilvane {
namespace {

inline constexpr std::array<int, 3> MUSIC_PREVIEW_DEFAULT_COLOR{255, 120, 40};

// The preview's view of a real analyser.
class AnalyzerPreviewAudio final : public MusicPreviewAudio {
 public:
  // Keeps only a reference, so the analyser must outlive this view; the window makes one as a
  // temporary for a single decision.
  explicit AnalyzerPreviewAudio(const AudioAnalyzer& analyzer) : analyzer_(analyzer) {}
  // The output loop holds the controller's analyser for a whole stream open: never wait for it.
  bool is_active() const override { return analyzer_.is_active_now(); }
  BandSpectrum get_fft() const override { return analyzer_.get_fft(); }
  double get_level() const override { return analyzer_.get_level(); }
  double get_motion_level() const override { return analyzer_.get_motion_level(); }
  bool has_recent_audio(double timeout_s) const override { return analyzer_.has_recent_audio(timeout_s); }
  std::string last_error() const override { return analyzer_.get_last_error(); }
  std::string active_source_name() const override {
    const std::optional<PcAudioSource> source = analyzer_.get_active_pc_source();
    return source ? source->name : std::string();
  }

 private:
  const AudioAnalyzer& analyzer_;
};

// The preset's colour for a solid render, or the preview's default.
std::array<int, 3> preset_render_color(const Json& params) {
  // The key is tested before the lookup because the map is const and a lookup cannot add a missing
  // entry; a null pointer stands for no colour.
  const std::optional<std::array<double, 3>> color =
      effects::leading_color(params.is_object() && params.contains("color") ? &params["color"] : nullptr);
  if (!color) return MUSIC_PREVIEW_DEFAULT_COLOR;
  // The cast drops the fraction, so a channel of 127.9 becomes 127.
  return {static_cast<int>((*color)[0]), static_cast<int>((*color)[1]), static_cast<int>((*color)[2])};
}

}  // namespace

// Gathers the state of one refresh, lets decide_music_preview choose, then paints the strip and
// caption from the outcome. The early returns come before any analyser is touched.
void MainWindow::_update_music_preview() {
  if (!music_preview_title) return;
  const TextTable& t = _active_text();
  music_preview_title->setText(t.text("music_preview", "Music Preview"));
  // With another source, the strip and caption keep what they show, and the silent count starts
  // over for the next time PC audio is chosen.
  if (_music_source != "pc") {
    _music_wait_frames = 0;
    return;
  }
  if (!controller->running) {
    _clear_previews_to_black();  // as the preview tick paints it while the output is off
    return;
  }
  const MusicPreset& preset = _music_preset_for_group(_active_device_group);
  const Json params = preset.params.is_object() ? preset.params : Json::object();
  // Fetched even when the controller's analyser is read below, since the restart callback refers
  // to it.
  AudioAnalyzer& own = _ensure_preview_audio_analyzer();
  // The controller's analyser is read only while it is capturing at this moment; otherwise the
  // window's own one is, which also permits the restart.
  const bool use_controller = controller->running && controller->audio_analyzer->is_active_now();
  const AudioAnalyzer& in_use = use_controller ? *controller->audio_analyzer : own;

  // Index 1 is the music page in the mode stack.
  const MusicPreviewSituation situation{.music_page_shown = mode_stack->currentIndex() == 1,
                                        .requires_audio = preset.mode == "wave",
                                        .output_running = controller->running,
                                        .reading_own_analyser = !use_controller,
                                        .wait_frames = _music_wait_frames};
  const MusicPreviewOutcome outcome = decide_music_preview(
      situation, AnalyzerPreviewAudio(in_use),
      [this](double max_age_s) { return controller->get_latest_music_preview_frame(max_age_s); },
      [&own] { own.start(true); });
  // Outcomes that count no silent refresh return 0, so the count covers consecutive refreshes
  // only; hiding the page clears it.
  _music_wait_frames = outcome.wait_frames;

  switch (outcome.strip) {
    case MusicPreviewStrip::Black:
      music_preview_strip->set_frame(LedFrame(AMBIENT_TOTAL_PIXELS));
      break;
    case MusicPreviewStrip::OutputFrame:
      // The decision picks this strip only when it holds a frame, so the dereference needs no
      // further test.
      music_preview_strip->set_frame(*outcome.output_frame);
      break;
    case MusicPreviewStrip::Render:
      // A preset that needs no audio has no spectrum in the outcome and is rendered with a null
      // pointer in its place. The local params map lives past the call that takes its address.
      music_preview_strip->set_frame(controller->effect_engine->render(
          preset.mode, static_cast<int>(AMBIENT_TOTAL_PIXELS), nullptr, outcome.audio ? &*outcome.audio : nullptr,
          &params, controller->scene_manager->speed(), 1.0, preset_render_color(params)));
      break;
  }
  const MusicPreviewTexts texts{.preset_name = _music_preset_display_name(preset, _resolved_language()),
                                .source = t.text("audio_pc", "PC Audio"),
                                .waiting = t.text("music_preview_waiting", "Waiting for PC audio..."),
                                .unavailable = t.text("music_preview_unavailable", "unavailable")};
  music_preview_track->setText(music_preview_caption(outcome.caption, texts, outcome.level, outcome.detail));
}

}  // namespace brilvane
