#pragma once
// How the music preview card decides what to show: which analyser it reads, whether audio is
// arriving, which of the five branches applies, what the strip shows, what the caption says and
// how the count of silent refreshes moves. Pure logic over a small view of the analyser, so the
// whole table runs without a window or a sound server. GUI thread (the view is read there).
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "models/frames.h"

namespace brilvane {

// What the preview reads of an audio analyser. The window passes the analyser in use; tests pass
// a scripted one. `last_error` and `active_source_name` may throw: the preview then shows no text.
class MusicPreviewAudio {
 public:
  virtual ~MusicPreviewAudio() = default;
  virtual bool is_active() const = 0;
  virtual BandSpectrum get_fft() const = 0;
  virtual double get_level() const = 0;
  virtual double get_motion_level() const = 0;
  virtual bool has_recent_audio(double timeout_s) const = 0;
  virtual std::string last_error() const = 0;
  // The name of the PC source that is open (empty for none).
  virtual std::string active_source_name() const = 0;
};

// A refresh makes no more than this many silent refreshes in a row before the window's own
// analyser is reopened.
inline constexpr int MUSIC_PREVIEW_RESTART_AFTER = 18;
inline constexpr double MUSIC_PREVIEW_SIGNAL_TIMEOUT_S = 2.2;
inline constexpr double MUSIC_PREVIEW_FRAME_MAX_AGE_S = 1.2;

// The situation of one refresh.
struct MusicPreviewSituation {
  bool music_page_shown = false;
  bool requires_audio = true;     // the preset's engine mode is "wave"
  bool output_running = false;
  bool reading_own_analyser = true;  // the analyser in use is the window's preview analyser
  int wait_frames = 0;            // silent refreshes so far
};

enum class MusicPreviewBranch {
  NotShown,        // A: the music page is not shown
  OutputFrame,     // B: the output runs; its stored frame (captioned by the audio state), or none
  Unavailable,     // C: the analyser in use is not capturing
  Silent,          // D: capturing but nothing to show
  Live,            // E: a frame rendered from the live spectrum
};

enum class MusicPreviewStrip { Black, OutputFrame, Render };
enum class MusicPreviewCaption { Ready, Live, WaitingRunning, Unavailable, WaitingStopped };

struct MusicPreviewOutcome {
  MusicPreviewBranch branch = MusicPreviewBranch::NotShown;
  MusicPreviewStrip strip = MusicPreviewStrip::Black;
  MusicPreviewCaption caption = MusicPreviewCaption::Ready;
  int wait_frames = 0;               // the new count of silent refreshes
  double level = 0.0;                // shown by a Live caption
  std::optional<BandSpectrum> audio; // the spectrum to render with (branch E)
  std::optional<LedFrame> output_frame;  // the output's frame (branch B)
  std::string detail;                // C, and B when not capturing: the error text; D: the source's name
};

// The output loop's newest music frame no older than the given age, or none.
using LatestOutputFrame = std::function<std::optional<LedFrame>(double max_age_s)>;

// One refresh's decision. Reads the analyser in the order the measurements are defined (activity,
// spectrum, level, motion, recent audio) and only what the situation needs; asks for the output's
// frame only in branch B. When the silent count reaches MUSIC_PREVIEW_RESTART_AFTER while the
// window's own analyser is in use, `restart_own_analyser` runs (its exception is swallowed) before
// the source name is read, and the count starts again. Exceptions of the analyser's other
// readings reach the caller.
MusicPreviewOutcome decide_music_preview(const MusicPreviewSituation& situation, const MusicPreviewAudio& audio,
                                         const LatestOutputFrame& latest_output_frame,
                                         const std::function<void()>& restart_own_analyser);

// Whether the readings count as silence for a preset that needs audio: no spectrum, an empty one,
// no audio block within the signal timeout, or level, motion, band maximum and band mean all
// below their floors.
bool music_preview_is_silent(const std::optional<BandSpectrum>& audio, bool has_signal, double level, double motion);

// The texts a caption is made of, looked up in the current language.
struct MusicPreviewTexts {
  QString preset_name;
  QString source;       // "PC Audio"
  QString waiting;      // "Waiting for PC audio..."
  QString unavailable;  // "unavailable"
};

// The caption line: the preset name, the source and the state, joined by " · ".
QString music_preview_caption(MusicPreviewCaption caption, const MusicPreviewTexts& texts, double level,
                              const std::string& detail);

}  // namespace brilvane
