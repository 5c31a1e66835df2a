// The palette crossfade: immediate finals, smoothstep blends, and fades restarted mid-way.
#include "app/ambient/palette_crossfade.h"

#include <gtest/gtest.h>

#include "support/fake_clock.h"

namespace brilvane {
namespace {

// Checks how the palette output moves from one set of colours to the next over 0.45 s. Each call
// passes a target frame and its key, and gets back an optional frame to send with a flag that says
// whether it is the final one. Time comes from the fake clock, which starts at 100.0, and the key
// of the last final frame is kept in the shared link state. When the target's key is already
// recorded there, the call returns no frame.
struct CrossfadeRig {
  std::shared_ptr<testing::FakeClock> clock = std::make_shared<testing::FakeClock>();
  AmbientLinkState link;
  PaletteCrossfade fade{link, clock};
};

const LedFrame black_frame(38, Rgb{0, 0, 0});
const LedFrame warm(38, Rgb{255, 100, 10});
// The keys stand for a target's identity and need not match the frame's bytes; the tests only need
// them to differ.
const PaletteKey black_key{0};
const PaletteKey warm_key{1};

TEST(PaletteCrossfade, FirstTargetIsFinalAtOnceThenNothingMore) {
  CrossfadeRig rig;
  EXPECT_EQ(rig.fade._build_palette_transition_frame(warm, warm_key), std::make_pair(std::optional(warm), true));
  EXPECT_EQ(rig.fade._build_palette_transition_frame(warm, warm_key), std::make_pair(std::optional<LedFrame>(), false));
  rig.link._ambient_palette_sent_final_key.reset();  // another writer asks for it again
  EXPECT_EQ(rig.fade._build_palette_transition_frame(warm, warm_key), std::make_pair(std::optional(warm), true));
}

TEST(PaletteCrossfade, SmoothstepBlendFromBlack) {
  CrossfadeRig rig;
  // The first target is final at once, which gives the next one black as its starting colours.
  rig.fade._build_palette_transition_frame(black_frame, black_key);
  const auto first = rig.fade._build_palette_transition_frame(warm, warm_key);
  EXPECT_EQ(first, std::make_pair(std::optional(black_frame), false)) << "progress 0 shows the start colours";
  struct Step {
    double at_s;
    Rgb colour;
    bool final;
  };
  // Progress p is the time over 0.45 s, eased by 3p^2 - 2p^3. At 0.1125 s p is 0.25 and the weight
  // 0.15625, so 255 becomes 39.8 and is cut to 39; at half time the weight is 0.5 and 255 gives
  // 127.
  for (const Step& step :
       {Step{0.1125, {39, 15, 1}, false}, Step{0.225, {127, 50, 5}, false}, Step{0.45, {255, 100, 10}, true}}) {
    rig.clock->set(100.0 + step.at_s);
    const auto [frame, final] = rig.fade._build_palette_transition_frame(warm, warm_key);
    ASSERT_TRUE(frame) << step.at_s;
    EXPECT_EQ(*frame, LedFrame(38, step.colour)) << step.at_s;
    EXPECT_EQ(final, step.final) << step.at_s;
  }
  EXPECT_EQ(*rig.link._ambient_palette_sent_final_key.load(), warm_key);
  EXPECT_FALSE(rig.fade._build_palette_transition_frame(warm, warm_key).first);
}

TEST(PaletteCrossfade, ASizeChangeOrAnEqualFrameSkipsTheFade) {
  CrossfadeRig rig;
  rig.fade._build_palette_transition_frame(black_frame, black_key);
  const LedFrame short_warm(10, Rgb{255, 100, 10});
  // Frames of 38 and 10 pixels cannot be blended pixel by pixel, so the new one is sent as final
  // straight away.
  EXPECT_EQ(rig.fade._build_palette_transition_frame(short_warm, warm_key),
            std::make_pair(std::optional(short_warm), true));
  // A new key with unchanged colours leaves nothing to blend, yet the frame is still returned as
  // final.
  EXPECT_EQ(rig.fade._build_palette_transition_frame(short_warm, PaletteKey{7}),
            std::make_pair(std::optional(short_warm), true));
}

TEST(PaletteCrossfade, ANewTargetMidFadeStartsFromTheLastBlend) {
  CrossfadeRig rig;
  rig.fade._build_palette_transition_frame(black_frame, black_key);
  rig.fade._build_palette_transition_frame(warm, warm_key);
  rig.clock->set(100.225);
  rig.fade._build_palette_transition_frame(warm, warm_key);  // (127, 50, 5)
  // The new fade starts from the colours last shown, not from the warm target that was never
  // reached, so the strip does not jump.
  const auto restarted = rig.fade._build_palette_transition_frame(black_frame, black_key);
  EXPECT_EQ(restarted, std::make_pair(std::optional(LedFrame(38, Rgb{127, 50, 5})), false));
  rig.clock->set(100.225 + 0.225);
  // Progress counts from the restart: half of 0.45 s later the weight is 0.5, and 127, 50, 5
  // become 63, 25, 2.
  EXPECT_EQ(*rig.fade._build_palette_transition_frame(black_frame, black_key).first, LedFrame(38, Rgb{63, 25, 2}));
}

}  // namespace
}  // namespace brilvane
