// AudioAnalyzer: PC audio device ids, the user's list of PC audio choices and the endpoint names.
#include <algorithm>
#include <limits>

#include "engine/audio_analyzer.h"
#include "utils/unicode_text.h"

namespace brilvane {
namespace {

// Translates between endpoint indexes and the ids shown to the user, and builds the list of
// choices and the endpoint names. Ids count down from two bases, with render indexes 0 to 999
// above the capture range, so an id alone tells which kind it means. _start_pc decodes the forced
// id this way to decide which native source to try. _norm_name supplies the key for comparing
// device names, both here and in the automatic choice.
constexpr int64_t MAX_RENDER_INDEX = RENDER_ENDPOINT_ID_BASE - CAPTURE_ENDPOINT_ID_BASE - 1;  // 999
constexpr int64_t MAX_ENDPOINT_INDEX = std::numeric_limits<int>::max();
constexpr size_t MAX_MIX_DEVICES = 8;

}  // namespace

PcOutputDeviceId AudioAnalyzer::_native_device_id(int64_t endpoint_index) {
  // A negative index gets the id of endpoint 0. The upper clamp guards the int range and not the
  // render range, so the limit of 999 has to be kept by the caller.
  return RENDER_ENDPOINT_ID_BASE - std::clamp<int64_t>(endpoint_index, 0, MAX_ENDPOINT_INDEX);
}

PcOutputDeviceId AudioAnalyzer::_native_capture_device_id(int64_t endpoint_index) {
  return CAPTURE_ENDPOINT_ID_BASE - std::clamp<int64_t>(endpoint_index, 0, MAX_ENDPOINT_INDEX);
}

std::optional<int64_t> AudioAnalyzer::_native_endpoint_index(std::optional<PcOutputDeviceId> device_id) {
  // The lower bound is exclusive because that id is capture endpoint 0: the render base less 999
  // gives index 999, while the base less 1000 is no render endpoint.
  if (!device_id || !(CAPTURE_ENDPOINT_ID_BASE < *device_id && *device_id <= RENDER_ENDPOINT_ID_BASE)) {
    return std::nullopt;
  }
  return RENDER_ENDPOINT_ID_BASE - *device_id;
}

std::optional<int64_t> AudioAnalyzer::_native_capture_endpoint_index(std::optional<PcOutputDeviceId> device_id) {
  // Ids so far down that the index could not name an endpoint count as no endpoint (automatic).
  if (!device_id || *device_id > CAPTURE_ENDPOINT_ID_BASE || *device_id < CAPTURE_ENDPOINT_ID_BASE - MAX_ENDPOINT_INDEX) {
    return std::nullopt;
  }
  // The checks above keep the result between 0 and the largest int, so it can be narrowed to int
  // later.
  return CAPTURE_ENDPOINT_ID_BASE - *device_id;
}

std::vector<PcOutputDeviceEntry> AudioAnalyzer::list_pc_output_devices() const {
  // The automatic entry is added outside both try blocks, so the list is never empty even if both
  // listings fail.
  std::vector<PcOutputDeviceEntry> choices{{PC_DEVICE_AUTOMATIC, "Auto (Default Output)"}};
  try {
    for (const auto& endpoint : NativeWasapiLoopback::list_render_devices(_backends.native_audio)) {
      // A render index beyond 999 has no id of its own (it would read as a capture endpoint).
      if (endpoint.endpoint_index > MAX_RENDER_INDEX) continue;
      choices.push_back({_native_device_id(endpoint.endpoint_index), endpoint.friendly_name + " (Loopback)", endpoint.id});
    }
  } catch (...) {
    // The rest of the render part is skipped; the capture part still runs.
  }
  try {
    for (const auto& endpoint : NativeWasapiLoopback::list_capture_devices(_backends.native_audio)) {
      choices.push_back({_native_capture_device_id(endpoint.endpoint_index), endpoint.friendly_name, endpoint.id});
    }
  } catch (...) {
  }
  return choices;
}

std::string AudioAnalyzer::_native_endpoint_name(int64_t endpoint_index) const {
  // Clamped before narrowing, since a larger value would not survive the cast to int.
  const int index = static_cast<int>(std::clamp<int64_t>(endpoint_index, std::numeric_limits<int>::min(), MAX_ENDPOINT_INDEX));
  return NativeWasapiLoopback::render_endpoint_name(index, _backends.native_audio);
}

std::string AudioAnalyzer::_native_capture_endpoint_name(int64_t endpoint_index) const {
  try {
    for (const auto& endpoint : NativeWasapiLoopback::list_capture_devices(_backends.native_audio)) {
      if (endpoint.endpoint_index == endpoint_index) return endpoint.friendly_name;
    }
  } catch (...) {
  }
  // Reached when no endpoint has this index or the listing failed; index 3 then reads "Capture
  // Device 3".
  return "Capture Device " + std::to_string(endpoint_index);
}

bool AudioAnalyzer::_is_analog_mix_name(const std::optional<std::string>& name) {
  const std::string low = unicode_lower(name.value_or(""));
  // "stereo input" alone is too general and counts only together with "realtek". A missing name
  // was turned into an empty one and matches nothing.
  return low.find("stereo mix") != std::string::npos || low.find("立体声混音") != std::string::npos ||
         (low.find("realtek") != std::string::npos && low.find("stereo input") != std::string::npos);
}

std::vector<std::pair<int, std::string>> AudioAnalyzer::_native_capture_mix_devices() const {
  std::vector<std::pair<int, std::string>> found;
  std::vector<std::string> seen;
  try {
    for (const auto& endpoint : NativeWasapiLoopback::list_all_capture_devices(_backends.native_audio)) {
      if (!_is_analog_mix_name(endpoint.friendly_name)) continue;
      std::string key = _norm_name(endpoint.friendly_name);
      // Endpoints whose names are equal after normalising, for instance differing only in case,
      // give one entry; the first one found supplies index and name.
      if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
      seen.push_back(std::move(key));
      found.emplace_back(endpoint.endpoint_index, endpoint.friendly_name);
      // Checked after adding, so the list ends at exactly MAX_MIX_DEVICES entries.
      if (found.size() >= MAX_MIX_DEVICES) break;
    }
  } catch (...) {
  }
  return found;
}

std::string AudioAnalyzer::_norm_name(const std::optional<std::string>& text) {
  if (!text || text->empty()) return "";
  return letters_and_digits(unicode_lower(*text));
}

}  // namespace brilvane
