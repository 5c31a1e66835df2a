// The PortAudio road to PC audio: which devices qualify, their ranking, the automatic choice and the
// rotating walk that opens the first candidate that works.
#include <gtest/gtest.h>

#include "engine/audio_analyzer.h"
#include "support/fake_audio_system.h"
#include "support/fake_portaudio_backend.h"

namespace brilvane {
namespace {

using testing::FakePortAudioBackend;

// Zero input channels mean that such a device can qualify only through loopback of its output,
// never as a monitor input.
PaDeviceRecord output(const std::string& name, int host_api, int channels = 2) {
  return PaDeviceRecord{name, host_api, 0, channels, 48000.0, 0.1};
}

// Host API 1 is MME in the table SetUp installs, and there are no output channels, so these
// devices can qualify only as monitor inputs, by their names.
PaDeviceRecord input(const std::string& name, int channels = 2) { return PaDeviceRecord{name, 1, channels, 0, 44100.0, 0.2}; }

// The test and the analyzer share one fake PortAudio back-end. A test edits its device table and
// failure sets, and the analyzer sees the change at its next call. Candidate indexes are positions
// in that table.
struct PcCandidates : ::testing::Test {
  std::shared_ptr<FakePortAudioBackend> pa = std::make_shared<FakePortAudioBackend>();
  // No native endpoints: every PC start reaches PortAudio.
  AudioAnalyzer analyzer{32, {std::make_shared<testing::FakeAudioSystem>(), pa}};

  // Device records refer to these names by position: 0 is WASAPI, 1 is MME, and 7, used further
  // down, names no entry.
  void SetUp() override {
    pa->host_apis = {"Windows WASAPI", "MME"};
    analyzer.set_source("pc");
  }
  std::vector<int> indexes(const std::vector<PcSourceCandidate>& list) {
    std::vector<int> result;
    for (const auto& c : list) result.push_back(c.device_index);
    return result;
  }
};

// The second column gives the expected class of each name, with -1 for a name that must not
// qualify. "Dynamic Stereo Mix" is among the rejected ones although it holds a full monitor name;
// like "Mic Boost", it contains the letters "mic".
TEST_F(PcCandidates, MonitorInputFilterAndRanking) {
  const std::vector<std::pair<std::string, int>> table{
      {"Stereo Input (X)", 4},      {"Monitor of Speakers", 2}, {"Line 1 (Virtual Loopback)", 1},
      {"What U Hear (X)", 1},       {"Stereo Mix (X Audio)", 0}, {"Stereo Line Input", 4},
      {"Microphone Array (X)", -1}, {"Stereo Mix (Mic Boost)", -1}, {"Dynamic Stereo Mix", -1},
      {"立体声混音 (X)", -1}};
  // The row number becomes the device index, so the class 1 rows 2 and 3 must stay in that order,
  // and so must the class 4 rows 0 and 5.
  for (const auto& [name, rank] : table) pa->devices.push_back(input(name));
  pa->devices.push_back(input("Monitor of Nothing", 0));  // no input channels
  const auto ranked = analyzer._candidate_pc_sources(*pa);
  // Without loopback support only monitor inputs: class 0, then 1 by index, 2, then 4 by index.
  EXPECT_EQ(indexes(ranked), (std::vector<int>{4, 2, 3, 1, 0, 5}));
  for (const auto& candidate : ranked) EXPECT_EQ(candidate.mode, "monitor_input");
}

// With loopback support the list switches to WASAPI outputs. Device 0 falls out as MME, 2 as an
// input, 4 for having no output channels and 5 for its unknown host API. That leaves 1 and 3, and
// the default 3 moves to the front.
TEST_F(PcCandidates, LoopbackCandidatesPutTheDefaultFirstAndExcludeMonitors) {
  pa->wasapi_loopback_flag = true;
  pa->devices = {output("Speakers (MME)", 1), output("Headphones", 0), input("Stereo Mix"), output("Speakers", 0),
                 output("Silent", 0, 0), output("Odd API", 7)};
  pa->default_output = 3;
  const auto ranked = analyzer._candidate_pc_sources(*pa);
  EXPECT_EQ(indexes(ranked), (std::vector<int>{3, 1}));
  EXPECT_EQ(ranked[0].mode, "wasapi_loopback");
  // A second capability question does not ask the build again.
  const int questions = pa->loopback_questions;
  analyzer._candidate_pc_sources(*pa);
  EXPECT_EQ(pa->loopback_questions, questions);
}

TEST_F(PcCandidates, DeviceWalkFailureKeepsWhatWasFound) {
  pa->wasapi_loopback_flag = true;
  pa->devices = {output("A", 0), output("B", 0), output("C", 0)};
  pa->default_output = 2;
  // Device queries fail from index 1 upward, so device 0 is the one record that can still be read.
  // The failure must end the walk without discarding it.
  pa->fail_device_info_from = 1;
  // The default is looked up through the safe query, which fails too; the walk ends at device 1.
  EXPECT_EQ(indexes(analyzer._candidate_pc_sources(*pa)), (std::vector<int>{0}));
}

// The default output's name is cut short, yet its normalised form "speakersusbaudiodev" is the
// beginning of "speakersusbaudiodevice", which is enough for a match. Entry 5 wins over entry 2
// with the same name because it is a loopback.
TEST_F(PcCandidates, PreferredDefaultMatchesNormalisedNamesLoopbackFirst) {
  pa->devices = {output("Speakers (USB Audio Dev", 1), input("Line"), input("Speakers (USB Audio Device)")};
  pa->default_output = 0;
  const std::vector<PcSourceCandidate> list{{1, "monitor_input", "Line"},
                                            {2, "monitor_input", "Speakers (USB Audio Device)"},
                                            {5, "wasapi_loopback", "Speakers (USB Audio Device)"}};
  EXPECT_EQ(analyzer._preferred_default_source(*pa, list), 5);
  EXPECT_EQ(analyzer._preferred_default_source(*pa, {list[0], list[1]}), 2);
  // "---" normalises to an empty name, which still counts as a match, so the first entry is taken
  // ahead of the real one behind it.
  EXPECT_EQ(analyzer._preferred_default_source(*pa, {{1, "monitor_input", "---"}, list[1]}), 1);
  // Without a default output there is no name to compare, and the first entry of the list is the
  // answer; an empty list gives no value.
  pa->default_output = -1;
  EXPECT_EQ(analyzer._preferred_default_source(*pa, {list[1], list[0]}), 2);
  EXPECT_FALSE(analyzer._preferred_default_source(*pa, {}));
}

// Lowercasing reaches beyond ASCII, as the umlauts show, and Chinese characters are kept as
// letters. Spaces and punctuation vanish, and an absent name gives an empty result just as "---"
// does.
TEST_F(PcCandidates, NamesNormaliseToLettersAndDigits) {
  EXPECT_EQ(AudioAnalyzer::_norm_name("Speakers (USB-Audio 2.0)"), "speakersusbaudio20");
  EXPECT_EQ(AudioAnalyzer::_norm_name("耳机 (USB)"), "耳机usb");
  EXPECT_EQ(AudioAnalyzer::_norm_name("Ünterwegs Ä"), "ünterwegsä");
  EXPECT_EQ(AudioAnalyzer::_norm_name("---"), "");
  EXPECT_EQ(AudioAnalyzer::_norm_name(std::nullopt), "");
}

// Each start moves the stored offset on, so a repeated start tries the next device instead of the
// same one. The fake lists failed openings too, which makes the whole order of attempts visible.
TEST_F(PcCandidates, WalkRotatesFromTheStoredOffset) {
  pa->devices = {input("Stereo Mix A"), input("Stereo Mix B"), input("Stereo Mix C")};
  analyzer.start(false);
  EXPECT_EQ(pa->opened_devices(), (std::vector<int>{0}));
  analyzer.start(false);
  EXPECT_EQ(pa->opened_devices(), (std::vector<int>{0, 1}));
  pa->fail_open = {0, 1, 2};
  analyzer.start(false);  // tries C, A, B; nothing opens; the next walk begins one further on
  EXPECT_EQ(pa->opened_devices(), (std::vector<int>{0, 1, 2, 0, 1}));
  // The text left behind comes from a failed opening in the walk; the later successful start must
  // clear it again.
  EXPECT_EQ(analyzer.get_last_error(), "PortAudioError: Pa_OpenStream: Invalid device [PaErrorCode -9996]");
  EXPECT_FALSE(analyzer.get_active_pc_source());
  pa->fail_open.clear();
  analyzer.start(false);
  // The failed walk began at device 2, so the next one begins at (2 + 1) mod 3 = 0.
  EXPECT_EQ(pa->opened_devices().back(), 0);
  EXPECT_EQ(analyzer.get_active_pc_source(), (PcAudioSource{0, "monitor_input", "Stereo Mix A"}));
  EXPECT_EQ(analyzer.get_last_error(), "");
}

TEST_F(PcCandidates, ForcedDeviceIsTheOnlyOneTried) {
  pa->devices = {input("Stereo Mix A"), input("Stereo Mix B")};
  // Device 1 opens but does not start, so the analyzer holds an open stream at the moment of
  // failure and has to close it itself.
  pa->fail_start = {1};
  analyzer.set_pc_output_device(1);
  analyzer.start();
  EXPECT_EQ(pa->opened_devices(), (std::vector<int>{1}));
  EXPECT_TRUE(pa->opened[0]->closed);
  EXPECT_EQ(analyzer.get_last_error(), "PortAudioError: Pa_StartStream: Device unavailable [PaErrorCode -9985]");
  EXPECT_FALSE(analyzer.is_active());
  // Device 1 still refuses to start, so only device 0 can make the analyzer active here.
  analyzer.start(false);  // not preferring the forced device: every candidate in rotated order
  EXPECT_TRUE(analyzer.is_active());
}

TEST_F(PcCandidates, LoopbackEntriesWithoutSupportArePassedOverSilently) {
  pa->wasapi_loopback_flag = true;
  pa->devices = {output("Speakers", 0)};
  pa->default_output = 0;
  pa->fail_open = {0};
  analyzer.set_pc_output_device(0);
  analyzer.start();
  // The failed loopback open sets no text; the native attempt did not run (PortAudio id chosen).
  EXPECT_EQ(analyzer.get_last_error(), "no_usable_pc_audio_source");
  // The fake records the request although the opening failed, so its loopback flag and its two
  // channels, taken from the output side, can be checked.
  ASSERT_EQ(pa->opened.size(), 1u);
  EXPECT_TRUE(pa->opened[0]->request.wasapi_loopback_flag);
  EXPECT_EQ(pa->opened[0]->request.channels, 2);
  EXPECT_FALSE(analyzer._can_open_source(*pa, 0, "wasapi_loopback"));
  pa->fail_open.clear();
  EXPECT_TRUE(analyzer._can_open_source(*pa, 0, "wasapi_loopback"));
  // The probe opens a stream to learn whether the device works but does not start it.
  EXPECT_EQ(pa->opened.back()->request.frames_per_buffer, 256u);
  EXPECT_FALSE(pa->opened.back()->started);
}

// A reported rate of 0 falls back to 44100, and 47999.9 is cut to 47999, not rounded. Eight input
// channels are limited to two, while a single one stays. The second start reaches device 1 through
// the rotation.
TEST_F(PcCandidates, SampleRateAndChannelsFromTheDevice) {
  pa->devices = {PaDeviceRecord{"Stereo Mix", 1, 8, 0, 0.0, 0.3}, PaDeviceRecord{"Stereo Mix 2", 1, 1, 0, 47999.9, 0.3}};
  analyzer.start(false);
  analyzer.start(false);
  ASSERT_EQ(pa->opened.size(), 2u);
  EXPECT_EQ(pa->opened[0]->request.sample_rate, 44100.0);
  EXPECT_EQ(pa->opened[0]->request.channels, 2);
  EXPECT_EQ(pa->opened[1]->request.sample_rate, 47999.0);
  EXPECT_EQ(pa->opened[1]->request.channels, 1);
}

}  // namespace
}  // namespace brilvane
