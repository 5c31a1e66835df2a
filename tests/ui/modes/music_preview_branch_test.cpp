// The music preview's decision table against a scripted analyser: the branches, the silence
// floors, the restart on the 18th silent refresh, and the caption forms.
#include <gtest/gtest.h>

#include <QLocale>

#include <stdexcept>

#include "ui/modes/music_preview_branch.h"

namespace brilvane {
namespace {

// The defaults describe a source that can be heard (capturing, recent, 32 bands at 0.2, level
// 0.5), so a test changes just the fields its branch turns on, and assigning a fresh object puts
// everything back.
struct ScriptedPreviewAudio final : MusicPreviewAudio {
  bool active = true;
  BandSpectrum fft = BandSpectrum(32, 0.2f);
  double level = 0.5;
  double motion = 0.1;
  bool recent = true;
  std::string error;
  std::string source_name = "Speakers";
  bool texts_throw = false;
  // Mutable because the const query below appends to it. It shows which silence window was asked
  // for and, when empty, that the query was never made.
  mutable std::vector<double> recent_timeouts;

  bool is_active() const override { return active; }
  BandSpectrum get_fft() const override { return fft; }
  double get_level() const override { return level; }
  double get_motion_level() const override { return motion; }
  bool has_recent_audio(double timeout_s) const override {
    recent_timeouts.push_back(timeout_s);
    return recent;
  }
  std::string last_error() const override {
    // Just the two text getters can throw, so a test can break the reading of the error or source
    // name while the capture state stays readable.
    if (texts_throw) throw std::runtime_error("gone");
    return error;
  }
  std::string active_source_name() const override {
    if (texts_throw) throw std::runtime_error("gone");
    return source_name;
  }
};

// Runs the decision with callbacks that record. frame_ages and restarts add up over every call on
// one object, so the tests compare running totals, not values per call.
struct MusicPreviewRun {
  std::vector<double> frame_ages;
  int restarts = 0;
  std::optional<LedFrame> stored_frame;

  MusicPreviewOutcome operator()(const MusicPreviewSituation& situation, const MusicPreviewAudio& audio) {
    return decide_music_preview(
        situation, audio,
        [this](double age) {
          // The age limit is recorded but not applied: stored_frame comes back however old it is
          // meant to be, and an empty optional plays the part of no usable frame.
          frame_ages.push_back(age);
          return stored_frame;
        },
        [this] { ++restarts; });
  }
};

// The starting point for most cases: output off, a preset that needs audio, the window's own
// analyser. wait_frames is the count carried over from the previous refresh.
MusicPreviewSituation stopped_on_music_page(int wait_frames = 0) {
  return {.music_page_shown = true, .requires_audio = true, .output_running = false, .reading_own_analyser = true,
          .wait_frames = wait_frames};
}

TEST(MusicPreviewBranch, BranchTable) {
  ScriptedPreviewAudio audio;
  MusicPreviewRun run;

  // The analyser is audible here, so level 0.0 shows that a hidden page ignores it, and the
  // incoming count of 5 is dropped, not kept for later.
  MusicPreviewOutcome out = run({.music_page_shown = false, .wait_frames = 5}, audio);
  EXPECT_EQ(out.branch, MusicPreviewBranch::NotShown);
  EXPECT_EQ(out.caption, MusicPreviewCaption::Ready);
  EXPECT_EQ(out.strip, MusicPreviewStrip::Black);
  EXPECT_EQ(out.wait_frames, 0);
  EXPECT_EQ(out.level, 0.0);

  // Output running: its stored frame, or waiting with the count going up (never a restart).
  MusicPreviewSituation running = stopped_on_music_page(17);
  // Starting from 17 matters: with the output off, one more silent refresh would restart the
  // analyser. With the output running the same step may only count.
  running.output_running = true;
  running.reading_own_analyser = false;
  run.stored_frame = LedFrame(38, Rgb{1, 2, 3});
  out = run(running, audio);
  EXPECT_EQ(out.branch, MusicPreviewBranch::OutputFrame);
  EXPECT_EQ(out.strip, MusicPreviewStrip::OutputFrame);
  EXPECT_EQ(out.output_frame, run.stored_frame);
  EXPECT_EQ(out.caption, MusicPreviewCaption::Live);
  EXPECT_EQ(out.wait_frames, 0);
  // The frame stays on the strip; the caption follows the audio behind it.
  audio.recent = false;
  out = run(running, audio);
  EXPECT_EQ(out.strip, MusicPreviewStrip::OutputFrame);
  EXPECT_EQ(out.caption, MusicPreviewCaption::WaitingRunning);
  // An analyser that has stopped outranks mere silence in the caption, yet the strip still shows
  // the output's frame.
  audio.active = false;
  audio.error = "no sound server";
  out = run(running, audio);
  EXPECT_EQ(out.strip, MusicPreviewStrip::OutputFrame);
  EXPECT_EQ(out.caption, MusicPreviewCaption::Unavailable);
  EXPECT_EQ(out.detail, "no sound server");
  // Back to audible audio, so the waiting caption that follows can come only from the missing
  // frame, not from silence.
  audio = ScriptedPreviewAudio{};
  run.stored_frame.reset();
  out = run(running, audio);
  EXPECT_EQ(out.strip, MusicPreviewStrip::Black);
  EXPECT_EQ(out.caption, MusicPreviewCaption::WaitingRunning);
  // 17 + 1 = 18, the count that would have been reset to 0 by a restart; here it is passed on.
  EXPECT_EQ(out.wait_frames, 18);
  EXPECT_EQ(run.restarts, 0);
  // One request for each of the four runs with the output running; the hidden page asked for none.
  // The 1.2 is the frame's age limit, separate from the 2.2 s audio window checked at the end.
  EXPECT_EQ(run.frame_ages, (std::vector<double>{1.2, 1.2, 1.2, 1.2}));

  // Not capturing: unavailable with the analyser's error, empty when reading it fails.
  audio.active = false;
  audio.error = "selected_pc_audio_source_unavailable";
  out = run(stopped_on_music_page(4), audio);
  EXPECT_EQ(out.branch, MusicPreviewBranch::Unavailable);
  EXPECT_EQ(out.detail, "selected_pc_audio_source_unavailable");
  EXPECT_EQ(out.wait_frames, 0);
  // The exception must not leave the decision: the outcome still arrives, with an empty detail.
  audio.texts_throw = true;
  EXPECT_EQ(run(stopped_on_music_page(), audio).detail, "");
  audio.texts_throw = false;
  // The error text stays set from above, so the live result below also shows that a leftover error
  // does not count while the analyser is capturing.
  audio.active = true;

  // Audio arriving: a live render with the spectrum, the level shown.
  out = run(stopped_on_music_page(9), audio);
  EXPECT_EQ(out.branch, MusicPreviewBranch::Live);
  EXPECT_EQ(out.strip, MusicPreviewStrip::Render);
  EXPECT_EQ(out.audio, audio.fft);
  EXPECT_EQ(out.level, 0.5);
  EXPECT_EQ(out.wait_frames, 0);
  EXPECT_EQ(audio.recent_timeouts.back(), 2.2);
}

TEST(MusicPreviewBranch, SilenceFloors) {
  struct Case {
    const char* what;
    double level, motion, peak, rest;
    bool recent;
    bool silent;
  };
  // Each of the four middle rows lifts one measure exactly to its floor, which already counts as
  // sound. In the band maximum row the mean is (0.0018 + 31 × 0.0005) / 32 ≈ 0.00054, still under
  // 0.0006, so the maximum alone decides. The last row shows that a missing recent block overrides
  // loud values.
  const Case cases[] = {
      {"everything under its floor", 0.0005, 0.0001, 0.0017, 0.0005, true, true},
      {"band maximum at its floor", 0.0005, 0.0001, 0.0018, 0.0005, true, false},
      {"level at its floor", 0.0008, 0.0, 0.0, 0.0, true, false},
      {"motion at its floor", 0.0, 0.0008, 0.0, 0.0, true, false},
      {"band mean at its floor", 0.0, 0.0, 0.0006, 0.0006, true, false},
      {"loud but no block for 2.2 s", 0.9, 0.9, 0.9, 0.9, false, true},
  };
  for (const Case& c : cases) {
    // Every band gets the rest value and band 7 then takes the peak, so the maximum can be moved
    // with little effect on the mean.
    BandSpectrum bands(32, static_cast<float>(c.rest));
    bands[7] = static_cast<float>(c.peak);
    EXPECT_EQ(music_preview_is_silent(bands, c.recent, c.level, c.motion), c.silent) << c.what;
  }
  // Without bands the answer is silent even at full level and motion, whether the spectrum is
  // absent or present with no entries.
  EXPECT_TRUE(music_preview_is_silent(std::nullopt, true, 1.0, 1.0));
  EXPECT_TRUE(music_preview_is_silent(BandSpectrum{}, true, 1.0, 1.0));
}

TEST(MusicPreviewBranch, EighteenthSilentRefreshRestartsTheOwnAnalyserOnce) {
  ScriptedPreviewAudio audio;
  // The analyser stays active, so these refreshes count as silence; an inactive one would take the
  // unavailable branch, which sets the count to 0.
  audio.recent = false;
  MusicPreviewRun run;
  int count = 0;
  for (int refresh = 1; refresh <= 17; ++refresh) {
    const MusicPreviewOutcome out = run(stopped_on_music_page(count), audio);
    EXPECT_EQ(out.branch, MusicPreviewBranch::Silent);
    // The decision keeps no count of its own: the caller must feed each outcome's wait_frames into
    // the next situation, or the restart is never reached.
    count = out.wait_frames;
  }
  EXPECT_EQ(count, 17);
  EXPECT_EQ(run.restarts, 0);
  // 17 goes in, the restart fires and 0 comes out instead of 18, so another full run of silent
  // refreshes is needed before the next restart.
  const MusicPreviewOutcome eighteenth = run(stopped_on_music_page(count), audio);
  EXPECT_EQ(run.restarts, 1);
  EXPECT_EQ(eighteenth.wait_frames, 0);
  EXPECT_EQ(eighteenth.detail, "Speakers");

  // The controller's analyser in use: counted, never restarted from here.
  MusicPreviewSituation other = stopped_on_music_page(40);
  other.reading_own_analyser = false;
  // 40 is far past the restart point and still becomes 41, so the count has no cap at 18 on this
  // path.
  EXPECT_EQ(run(other, audio).wait_frames, 41);
  EXPECT_EQ(run.restarts, 1);

  // A failing restart is swallowed and the count starts again all the same.
  MusicPreviewOutcome out = decide_music_preview(
      stopped_on_music_page(17), audio, [](double) { return std::nullopt; },
      [] { throw std::runtime_error("no server"); });
  EXPECT_EQ(out.wait_frames, 0);
}

TEST(MusicPreviewBranch, PresetWithoutAudioRendersWithoutReadingTheAnalyser) {
  ScriptedPreviewAudio audio;
  audio.active = false;
  audio.recent = false;
  MusicPreviewSituation situation = stopped_on_music_page(3);
  // This flag alone makes the difference: with it set, the inactive analyser would give the
  // unavailable branch.
  situation.requires_audio = false;
  const MusicPreviewOutcome out = MusicPreviewRun{}(situation, audio);
  EXPECT_EQ(out.branch, MusicPreviewBranch::Live);
  EXPECT_FALSE(out.audio);
  EXPECT_TRUE(audio.recent_timeouts.empty());
}

TEST(MusicPreviewBranch, Captions) {
  const MusicPreviewTexts texts{.preset_name = "Rock", .source = "PC Audio", .waiting = "Waiting for PC audio...",
                                .unavailable = "PC loopback unavailable"};
  // The middle dot is not ASCII, so its bytes are decoded explicitly as UTF-8.
  const QString dot = QString::fromUtf8(" · ");
  struct Case {
    MusicPreviewCaption caption;
    double level;
    std::string detail;
    QString tail;
  };
  // The rows also pin what each caption leaves out: Ready ignores level 0.7 and detail "x", and
  // WaitingRunning drops the source name that WaitingStopped appends. The level has two fixed
  // decimals, 0.4249 giving 0.42 and 1.0 giving 1.00. An empty detail leaves no brackets or
  // trailing dot.
  const Case cases[] = {
      {MusicPreviewCaption::Ready, 0.7, "x", "Ready"},
      {MusicPreviewCaption::Live, 0.4249, "", "Live" + dot + "level 0.42"},
      {MusicPreviewCaption::Live, 0.0, "", "Live" + dot + "level 0.00"},
      {MusicPreviewCaption::Live, 1.0, "", "Live" + dot + "level 1.00"},
      {MusicPreviewCaption::WaitingRunning, 0.0, "Speakers", "Waiting for PC audio..."},
      {MusicPreviewCaption::Unavailable, 0.0, "code_x", "PC loopback unavailable (code_x)"},
      {MusicPreviewCaption::Unavailable, 0.0, "", "PC loopback unavailable"},
      {MusicPreviewCaption::WaitingStopped, 0.0, "Speakers", "Waiting for PC audio..." + dot + "Speakers"},
      {MusicPreviewCaption::WaitingStopped, 0.0, "", "Waiting for PC audio..."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(music_preview_caption(c.caption, texts, c.level, c.detail), "Rock" + dot + "PC Audio" + dot + c.tail)
        << c.tail.toStdString();
}

// Numbers for the user's eyes take the desktop's form, as everywhere else in the window.
TEST(MusicPreviewCaption, LevelTakesTheDesktopsNumberForm) {
  // A default-constructed QLocale copies the current default, so it has to be taken before
  // setDefault.
  const QLocale kept;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  MusicPreviewTexts texts;
  const QString caption = music_preview_caption(MusicPreviewCaption::Live, texts, 0.4249, "");
  // The default locale belongs to the whole process, so it is put back right after the call,
  // before it can change number texts in later tests.
  QLocale::setDefault(kept);
  EXPECT_TRUE(caption.endsWith("level 0,42")) << caption.toStdString();
}

}  // namespace
}  // namespace brilvane
