// The small rules of the previews and audio controls: what a preview tick does, when the preview
// analyser captures, which stored id a picked output item means and which entry a refreshed list
// selects, and when the controller's microphone is offered.
#include <gtest/gtest.h>

#include "ui/modes/audio_output_choice.h"
#include "ui/modes/preview_audio_rules.h"
#include "ui/modes/preview_tick.h"

namespace brilvane {
namespace {

TEST(PreviewTick, ActionTable) {
  using A = PreviewTickAction;
  struct Case {
    bool visible, minimised, running;
    int page;
    bool hidden;
    A action;
  };
  const Case cases[] = {
      {false, false, true, 2, false, A::Nothing}, {true, true, true, 2, false, A::Nothing},
      {true, true, false, 2, false, A::Nothing},  {true, false, false, 2, false, A::Black},
      {true, false, false, 0, false, A::Black},   {true, false, true, 0, false, A::Nothing},
      {true, false, true, 1, false, A::Music},    {true, false, true, 2, false, A::Palette},
      {true, false, true, 3, false, A::Scene},
      // A strip out of sight under a dialog is not painted; the music page still keeps its sound in step.
      {true, false, true, 2, true, A::Nothing},   {true, false, true, 3, true, A::Nothing},
      {true, false, true, 1, true, A::Music},     {true, false, false, 3, true, A::Black},
  };
  for (const Case& c : cases)
    EXPECT_EQ(preview_tick_action(c.visible, c.minimised, c.running, c.page, c.hidden), c.action)
        << c.visible << c.minimised << c.running << c.page << c.hidden;
}

TEST(PreviewAudioRules, MicrophoneWithdrawnOnlyWhenAConnectedControllerHasNone) {
  struct Case {
    Json info;
    bool selectable;
  };
  const Case cases[] = {
      {Json::object(), true},
      {{{"connected", false}, {"has_microphone_known", true}, {"has_microphone", false}}, true},
      {{{"connected", true}, {"has_microphone_known", false}, {"has_microphone", false}}, true},
      {{{"connected", true}, {"has_microphone_known", true}}, true},
      {{{"connected", true}, {"has_microphone_known", true}, {"has_microphone", true}}, true},
      {{{"connected", true}, {"has_microphone_known", true}, {"has_microphone", false}}, false},
      {Json(nullptr), true},
  };
  for (const Case& c : cases) EXPECT_EQ(controller_mic_selectable(c.info), c.selectable) << c.info.dump();
}

TEST(AudioOutputChoice, PickedItemsAndRefreshedLists) {
  EXPECT_EQ(stored_output_choice(-1), std::nullopt);
  EXPECT_EQ(stored_output_choice(-999), std::nullopt);
  EXPECT_EQ(stored_output_choice(-1000), -1000);
  EXPECT_EQ(stored_output_choice(-2003), -2003);
  EXPECT_EQ(stored_output_choice(0), 0);
  EXPECT_EQ(stored_output_choice(4), 4);

  const std::vector<PcOutputDeviceEntry> list{
      {-1, "Auto (Default Output)"}, {-1000, "Speakers (Loopback)"}, {-2000, "Microphone"}};
  struct Case {
    KeptOutputChoice keep;
    int index;
    PcOutputDeviceId id;
    bool gone;
  };
  const Case cases[] = {
      {{}, 0, -1, false},
      {{-1, ""}, 0, -1, false},
      {{-1000, ""}, 1, -1000, false},
      {{-2000, ""}, 2, -2000, false},
      {{-1003, ""}, 0, -1, true},
      {{7, ""}, 0, -1, true},
      // The name decides where one is kept: the device moved in the list, its id with it.
      {{-1000, "Microphone"}, 2, -2000, false},
      {{-2000, "Headset"}, 0, -1, true},
  };
  for (const Case& c : cases) {
    const OutputListSelection picked = select_output_entry(list, c.keep, -1);
    EXPECT_EQ(picked.index, c.index) << c.keep.name;
    EXPECT_EQ(picked.id, c.id) << c.keep.name;
    EXPECT_EQ(picked.gone, c.gone) << c.keep.name;
  }
  const OutputListSelection empty = select_output_entry({}, {-1000, ""}, -1);
  EXPECT_EQ(empty.index, 0);
  EXPECT_EQ(empty.id, -1);
}

// Two identical headsets share one description, and the sound server translates descriptions:
// only its own device name tells them apart. A description kept by an older file is still found.
TEST(AudioOutputChoice, TheServersDeviceNameDecidesAndAnOldDescriptionIsFoundOnce) {
  const std::vector<PcOutputDeviceEntry> list{{-1, "Auto (Default Output)", ""},
                                              {-1000, "USB Headset (Loopback)", "alsa_output.usb-1.analog-stereo"},
                                              {-1001, "USB Headset (Loopback)", "alsa_output.usb-2.analog-stereo"},
                                              {-2000, "Mikrofon", "alsa_input.pci.analog-stereo"}};
  const struct {
    std::string kept;
    int index;
    bool gone;
  } cases[] = {
      {"alsa_output.usb-2.analog-stereo", 2, false},  // the second of two alike
      {"alsa_input.pci.analog-stereo", 3, false},     // described in another language now
      {"USB Headset (Loopback)", 1, false},           // a description from an older file
      {"alsa_output.usb-3.analog-stereo", 0, true},
  };
  for (const auto& c : cases) {
    const OutputListSelection picked = select_output_entry(list, {std::nullopt, c.kept}, -1);
    EXPECT_EQ(picked.index, c.index) << c.kept;
    EXPECT_EQ(picked.gone, c.gone) << c.kept;
    if (!c.gone) {
      EXPECT_EQ(kept_output_name(list[static_cast<size_t>(picked.index)]), list[static_cast<size_t>(c.index)].device_name);
    }
  }
  EXPECT_EQ(kept_output_name({-1000, "Speakers (Loopback)", ""}), "Speakers (Loopback)") << "no device name: the label";
}

}  // namespace
}  // namespace brilvane
