/*
 * Decides one refresh of the music preview and words its caption. The readings are taken first and
 * reduced to two facts, whether the analyser captures and whether the signal is silent; the
 * branches are then tried in a fixed order and the first match returns. A running output comes
 * before the analyser checks, so its frame is shown even when no audio arrives. The caller keeps
 * the silent count and must pass the returned one back in on the next refresh.
 */
#include "ui/modes/music_preview_branch.h"

#include <QLocale>

#include <algorithm>
#include <numeric>

namespace brilvane {
namespace {

inline constexpr double SILENT_LEVEL = 0.0008;
inline constexpr double SILENT_MOTION = 0.0008;
// The bands are single precision: their floors are compared in the same precision, so a band
// set to the floor itself is not below it.
inline constexpr float SILENT_BAND_PEAK = 0.0018f;
inline constexpr float SILENT_BAND_MEAN = 0.0006f;

// A text the analyser may fail to give: empty then.
std::string text_or_empty(const std::function<std::string()>& read) {
  try {
    return read();
  } catch (...) {
    return {};
  }
}

}  // namespace

bool music_preview_is_silent(const std::optional<BandSpectrum>& audio, bool has_signal, double level, double motion) {
  // Must come first: the maximum and the mean below both need at least one band.
  if (!audio || audio->empty() || !has_signal) return true;
  const float peak = *std::max_element(audio->begin(), audio->end());
  const auto mean =
      static_cast<float>(std::accumulate(audio->begin(), audio->end(), 0.0) / static_cast<double>(audio->size()));
  // One reading at or above its floor is enough for sound: with level and motion at 0, a single
  // band at 0.002 still counts, and so does a level of exactly 0.0008.
  return level < SILENT_LEVEL && motion < SILENT_MOTION && peak < SILENT_BAND_PEAK && mean < SILENT_BAND_MEAN;
}

MusicPreviewOutcome decide_music_preview(const MusicPreviewSituation& situation, const MusicPreviewAudio& audio,
                                         const LatestOutputFrame& latest_output_frame,
                                         const std::function<void()>& restart_own_analyser) {
  const bool shown = situation.music_page_shown;
  const bool needs = situation.requires_audio;
  // Counts as active when audio is not needed, so such a preset never ends up as unavailable.
  const bool analyzer_active = shown && needs ? audio.is_active() : true;
  std::optional<BandSpectrum> spectrum;
  if (shown && needs && analyzer_active) spectrum = audio.get_fft();
  const double level = shown ? audio.get_level() : 0.0;
  const double motion = shown ? audio.get_motion_level() : 0.0;
  const bool has_signal = shown && needs ? audio.has_recent_audio(MUSIC_PREVIEW_SIGNAL_TIMEOUT_S) : true;
  // An inactive analyser leaves the spectrum unset, which already reads as silence.
  const bool no_signal = needs && music_preview_is_silent(spectrum, has_signal, level, motion);

  MusicPreviewOutcome out;
  out.level = level;
  // The defaults remain: black strip, Ready caption and a count of 0.
  if (!shown) {
    out.branch = MusicPreviewBranch::NotShown;
    return out;
  }
  if (situation.output_running && needs) {
    out.branch = MusicPreviewBranch::OutputFrame;
    out.output_frame = latest_output_frame(MUSIC_PREVIEW_FRAME_MAX_AGE_S);
    if (out.output_frame) {
      // The strip mirrors the lights; the caption says whether audio is what drives them, so a
      // missing sound server or a silent source never reads as live.
      out.strip = MusicPreviewStrip::OutputFrame;
      if (!analyzer_active) {
        out.caption = MusicPreviewCaption::Unavailable;
        out.detail = text_or_empty([&] { return audio.last_error(); });
      } else {
        out.caption = no_signal ? MusicPreviewCaption::WaitingRunning : MusicPreviewCaption::Live;
      }
    } else {
      out.caption = MusicPreviewCaption::WaitingRunning;
      // The count grows here without a restart, so it can pass the threshold while the output
      // runs.
      out.wait_frames = situation.wait_frames + 1;
    }
    return out;
  }
  if (needs && !analyzer_active) {
    out.branch = MusicPreviewBranch::Unavailable;
    out.caption = MusicPreviewCaption::Unavailable;
    out.detail = text_or_empty([&] { return audio.last_error(); });
    return out;
  }
  if (no_signal) {
    out.branch = MusicPreviewBranch::Silent;
    out.caption = MusicPreviewCaption::WaitingStopped;
    out.wait_frames = situation.wait_frames + 1;
    // At a count of 17 this refresh makes 18 and reopens the analyser. The comparison is not an
    // equality because a count carried over from the output branch may already be higher.
    if (out.wait_frames >= MUSIC_PREVIEW_RESTART_AFTER && situation.reading_own_analyser) {
      try {
        restart_own_analyser();
      } catch (...) {
        // A source that cannot be reopened keeps its own error; the next refreshes show it.
      }
      // Reset after a failed reopening too, so the next try waits for another full run of silent
      // refreshes.
      out.wait_frames = 0;
    }
    out.detail = text_or_empty([&] { return audio.active_source_name(); });
    return out;
  }
  out.branch = MusicPreviewBranch::Live;
  out.strip = MusicPreviewStrip::Render;
  out.caption = MusicPreviewCaption::Live;
  // Stays empty for a preset that needs no audio.
  out.audio = std::move(spectrum);
  return out;
}

QString music_preview_caption(MusicPreviewCaption caption, const MusicPreviewTexts& texts, double level,
                              const std::string& detail) {
  // The separator is not ASCII, so it is decoded explicitly as UTF-8.
  const QString sep = QString::fromUtf8(" · ");
  const QString head = texts.preset_name + sep + texts.source + sep;
  const QString extra = QString::fromStdString(detail);
  switch (caption) {
    case MusicPreviewCaption::Ready:
      return head + "Ready";
    case MusicPreviewCaption::Live:
      // Two decimals in the desktop's number form: 0.5 reads "0.50", or "0,50" in German.
      return head + "Live · level " + QLocale().toString(level, 'f', 2);
    case MusicPreviewCaption::WaitingRunning:
      return head + texts.waiting;
    case MusicPreviewCaption::Unavailable:
      return head + texts.unavailable + (extra.isEmpty() ? QString() : " (" + extra + ")");
    case MusicPreviewCaption::WaitingStopped:
      return head + texts.waiting + (extra.isEmpty() ? QString() : sep + extra);
  }
  // Reached only by a value outside the enumeration.
  return head;
}

}  // namespace brilvane
