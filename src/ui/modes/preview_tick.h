#pragma once
// What one tick of the 40 ms preview timer does: nothing while the window is hidden or minimised,
// black strips while the output is off, otherwise the preview of the page shown, unless a dialog
// over the window hides that page's strip. Pure; any thread.
namespace brilvane {

enum class PreviewTickAction { Nothing, Black, Palette, Scene, Music };

// `page_index` is the mode stack's current page: 0 screen, 1 music, 2 palette, 3 scene.
// `strip_hidden`: a dialog covers that page's strip. The music page still ticks: its tick also
// keeps the preview's sound capture in step.
constexpr PreviewTickAction preview_tick_action(bool visible, bool minimised, bool output_running, int page_index,
                                                bool strip_hidden) {
  if (!visible || minimised) return PreviewTickAction::Nothing;
  if (!output_running) return PreviewTickAction::Black;
  switch (page_index) {
    case 1: return PreviewTickAction::Music;
    case 2: return strip_hidden ? PreviewTickAction::Nothing : PreviewTickAction::Palette;
    case 3: return strip_hidden ? PreviewTickAction::Nothing : PreviewTickAction::Scene;
    default: return PreviewTickAction::Nothing;
  }
}

}  // namespace brilvane
