// AudioAnalyzer: the PortAudio road to PC audio — which devices may deliver what the PC plays
// (loopback of an output device, or an input that carries the output mix), their ranking and the
// automatic choice, and the opening of a stream on the first candidate that works.
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "engine/audio_analyzer.h"
#include "engine/error_text.h"
#include "utils/unicode_text.h"

namespace brilvane {
namespace {

// Finds a PortAudio device that can deliver what the PC plays and opens a stream on it.
// _open_pc_loopback_stream drives the work: it takes the ranked list from _candidate_pc_sources,
// may narrow it to one device, then tries the entries in a ring until a stream starts. The
// starting point, _pc_next_candidate_offset, outlives the call, so the next call begins at another
// entry. _stream_request builds the parameters both for real opens and for the probe in
// _can_open_source. PortAudio is not initialised here; _start_pc does that before it calls in.
constexpr std::string_view LOOPBACK_MODE = "wasapi_loopback";
constexpr std::string_view MONITOR_MODE = "monitor_input";
// Matched as substrings of the lower-cased name and tested before INCLUDE_TOKENS, so one hit here
// drops a device whatever else its name holds: "Monitor of Headset Microphone" is out despite
// "monitor".
constexpr std::array<std::string_view, 4> EXCLUDE_TOKENS{"microphone", "mic", "array", "hands-free"};
constexpr std::array<std::string_view, 5> INCLUDE_TOKENS{"stereo mix", "loopback", "what u hear", "monitor",
                                                         "stereo input"};
// Used by the probe alone, whose stream is closed without being started, so it need not agree with
// blocksize.
constexpr unsigned long PROBE_FRAMES_PER_BUFFER = 256;

bool holds(const std::string& text, std::string_view token) { return text.find(token) != std::string::npos; }

template <size_t N>
bool holds_any(const std::string& text, const std::array<std::string_view, N>& tokens) {
  return std::any_of(tokens.begin(), tokens.end(), [&](std::string_view token) { return holds(text, token); });
}

std::optional<int> read_default_output(PortAudioBackend& pa) {
  try {
    return pa.default_output_device();
  } catch (...) {
    return std::nullopt;
  }
}

// PortAudio streams are opened with one or two channels: a device reporting 8 gets 2, one
// reporting 0 gets 1.
int channel_count(int reported) { return std::max(1, std::min(2, reported)); }

double stream_rate(const PaDeviceRecord& info, int fallback) {
  const double rate = info.default_sample_rate != 0.0 ? info.default_sample_rate : fallback;
  // NaN is unequal to zero and so gets past the line above; it ends here, like infinity, as the
  // fallback. A finite 44100.7 becomes 44100.
  return std::isfinite(rate) ? std::floor(rate) : fallback;
}

}  // namespace

std::optional<PaDeviceRecord> AudioAnalyzer::_safe_query_device(PortAudioBackend& pa, int device_index) {
  try {
    if (device_index < 0 || device_index >= pa.device_count()) return std::nullopt;
    return pa.device_info(device_index);
  } catch (...) {
    return std::nullopt;
  }
}

std::string AudioAnalyzer::_hostapi_name(PortAudioBackend& pa, int hostapi_idx) {
  try {
    if (hostapi_idx < 0 || hostapi_idx >= pa.host_api_count()) return "";
    // Lower case lets callers search for "wasapi" directly. The empty string returned on failure
    // does not contain it, so a device with an unknown host API is no loopback candidate.
    return unicode_lower(pa.host_api_name(hostapi_idx).value_or(""));
  } catch (...) {
    return "";
  }
}

bool AudioAnalyzer::_supports_wasapi_loopback(PortAudioBackend& pa) {
  if (_wasapi_loopback_supported) return *_wasapi_loopback_supported;
  const auto offered = [](auto&& ask) {
    try {
      return ask();
    } catch (...) {
      return false;
    }
  };
  // The two questions are guarded separately, so a throw in one counts as "no" for that one and
  // the other can still give support.
  const bool flag = offered([&] { return pa.offers_wasapi_loopback_flag(); });
  const bool option = offered([&] { return pa.offers_loopback_option(); });
  _wasapi_loopback_supported = flag || option;
  return *_wasapi_loopback_supported;
}

std::vector<PcSourceCandidate> AudioAnalyzer::_candidate_output_devices(PortAudioBackend& pa) {
  std::vector<PcSourceCandidate> candidates;
  if (!_supports_wasapi_loopback(pa)) return candidates;
  const auto loopback_name = [](const PaDeviceRecord& info, int index) {
    return info.name.value_or("Device " + std::to_string(index));
  };
  const auto is_wasapi_output = [&](const PaDeviceRecord& info) {
    return info.max_output_channels > 0 && holds(_hostapi_name(pa, info.host_api), "wasapi");
  };
  // The default output is added before the walk, so it stays a candidate even if the walk fails
  // before reaching it. The index check in the walk then keeps it from being listed twice.
  if (const auto default_output = read_default_output(pa); default_output && *default_output >= 0) {
    if (const auto info = _safe_query_device(pa, *default_output); info && is_wasapi_output(*info)) {
      candidates.push_back({*default_output, std::string(LOOPBACK_MODE), loopback_name(*info, *default_output)});
    }
  }
  try {
    const int count = pa.device_count();
    for (int index = 0; index < count; ++index) {
      const PaDeviceRecord info = pa.device_info(index);
      if (!is_wasapi_output(info)) continue;
      if (std::any_of(candidates.begin(), candidates.end(), [&](const auto& c) { return c.device_index == index; })) {
        continue;
      }
      candidates.push_back({index, std::string(LOOPBACK_MODE), loopback_name(info, index)});
    }
  } catch (...) {
    // The walk ends at the failing device; what was found stands.
  }
  return candidates;
}

std::vector<PcSourceCandidate> AudioAnalyzer::_candidate_monitor_inputs(PortAudioBackend& pa) {
  std::vector<PcSourceCandidate> candidates;
  // A throw ends the walk, and the inputs found up to then are still returned.
  try {
    const int count = pa.device_count();
    for (int index = 0; index < count; ++index) {
      const PaDeviceRecord info = pa.device_info(index);
      if (info.max_input_channels <= 0) continue;
      const std::string name = info.name.value_or("");
      const std::string low = unicode_lower(name);
      if (holds_any(low, EXCLUDE_TOKENS)) continue;
      // The second test catches names where the two words stand apart: "Stereo Line Input" holds
      // no include token but has both "stereo" and "input".
      if (holds_any(low, INCLUDE_TOKENS) || (holds(low, "stereo") && holds(low, "input"))) {
        candidates.push_back({index, std::string(MONITOR_MODE), name});
      }
    }
  } catch (...) {
  }
  return candidates;
}

std::vector<PcSourceCandidate> AudioAnalyzer::_candidate_pc_sources(PortAudioBackend& pa) {
  std::vector<PcSourceCandidate> loopback = _candidate_output_devices(pa);
  std::vector<PcSourceCandidate> monitors = _candidate_monitor_inputs(pa);
  std::vector<PcSourceCandidate> ranked;
  // Monitor inputs count only when there is no loopback candidate at all, so the ranked list holds
  // a single mode. The entries are moved out of the chosen list, which must not be read
  // afterwards.
  for (auto& candidate : loopback.empty() ? monitors : loopback) {
    const bool repeated = std::any_of(ranked.begin(), ranked.end(), [&](const auto& c) {
      return c.device_index == candidate.device_index && c.mode == candidate.mode;
    });
    if (!repeated) ranked.push_back(std::move(candidate));
  }
  const std::optional<int> default_output = read_default_output(pa);
  const auto score = [&](const PcSourceCandidate& candidate) {
    const std::string low = unicode_lower(candidate.name);
    // Lower ranks sort first. Among loopback candidates the default output gets 3 and the others
    // 5; with outputs 4, 7 and 9 and default 7 the order is 7, 4, 9.
    int rank = 5;
    if (candidate.mode == MONITOR_MODE) {
      if (holds(low, "stereo mix") || holds(low, "立体声混音")) {
        rank = 0;
      } else if (holds(low, "what u hear") || holds(low, "loopback")) {
        rank = 1;
      } else if (holds(low, "电脑扬声器") || holds(low, "monitor")) {
        rank = 2;
      } else {
        rank = 4;
      }
    } else if (default_output && candidate.device_index == *default_output) {
      rank = 3;
    }
    return std::pair(rank, candidate.device_index);
  };
  std::stable_sort(ranked.begin(), ranked.end(), [&](const auto& a, const auto& b) { return score(a) < score(b); });
  return ranked;
}

// Picks one device for the automatic choice: first by likeness to the default output's name, then
// by its index, and failing both the head of the list, which is the best ranked when the list
// comes from _candidate_pc_sources.
std::optional<int> AudioAnalyzer::_preferred_default_source(PortAudioBackend& pa,
                                                            const std::vector<PcSourceCandidate>& sources) {
  if (sources.empty()) return std::nullopt;
  std::optional<int> default_index;
  std::string default_name;
  try {
    default_index = pa.default_output_device();
    if (*default_index >= 0) {
      if (const auto info = _safe_query_device(pa, *default_index)) default_name = info->name.value_or("");
    }
  } catch (...) {
    default_index.reset();
    default_name.clear();
  }
  // The empty string is contained in every name, so without this guard an unknown default output
  // would match the first candidate.
  if (const std::string wanted = _norm_name(default_name); !wanted.empty()) {
    for (const std::string_view mode : {LOOPBACK_MODE, MONITOR_MODE}) {
      for (const auto& candidate : sources) {
        if (candidate.mode != mode) continue;
        const std::string name = _norm_name(candidate.name);
        // Containment is tested both ways because either name may be the longer one: "speakers"
        // matches "speakersusb" whichever side it is on.
        if (holds(name, wanted) || holds(wanted, name)) return candidate.device_index;
      }
    }
  }
  if (default_index) {
    for (const auto& candidate : sources) {
      if (candidate.device_index == *default_index) return candidate.device_index;
    }
  }
  return sources.front().device_index;
}

std::optional<PaStreamRequest> AudioAnalyzer::_stream_request(PortAudioBackend& pa, int device_index,
                                                             const std::string& mode, const PaDeviceRecord& info,
                                                             unsigned long frames_per_buffer) {
  PaStreamRequest request;
  request.device = device_index;
  request.sample_rate = stream_rate(info, sample_rate);
  request.frames_per_buffer = frames_per_buffer;
  request.suggested_latency = info.default_high_input_latency;
  // Outside loopback mode a request is always returned; _open_candidate relies on this when it
  // dereferences the result without a test.
  if (mode != LOOPBACK_MODE) {
    request.channels = channel_count(info.max_input_channels);
    return request;
  }
  // Loopback records from an output device, so the channel count comes from its output side; its
  // input count may well be zero.
  request.channels = channel_count(info.max_output_channels);
  if (!_supports_wasapi_loopback(pa)) return std::nullopt;
  // Just one of the two switches is set, and the option wins when both are offered.
  if (pa.offers_loopback_option()) {
    request.loopback_option = true;
  } else if (pa.offers_wasapi_loopback_flag()) {
    request.wasapi_loopback_flag = true;
  } else {
    return std::nullopt;
  }
  return request;
}

std::unique_ptr<PaInputStream> AudioAnalyzer::_open_candidate(PortAudioBackend& pa, const PcSourceCandidate& candidate,
                                                              const PaDeviceRecord& info, uint64_t run) {
  const auto frames = static_cast<unsigned long>(blocksize);
  if (candidate.mode != LOOPBACK_MODE) {
    // A failure here is the entry's error text.
    return pa.open_input_stream(*_stream_request(pa, candidate.device_index, candidate.mode, info, frames),
                                _fft_callback(run));
  }
  // Loopback: a build without it, or a failed open in this mode, passes the entry over silently.
  try {
    const auto request = _stream_request(pa, candidate.device_index, candidate.mode, info, frames);
    return request ? pa.open_input_stream(*request, _fft_callback(run)) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

std::unique_ptr<PaInputStream> AudioAnalyzer::_open_pc_loopback_stream(PortAudioBackend& pa, bool prefer_forced,
                                                                       uint64_t run) {
  std::vector<PcSourceCandidate> candidates = _candidate_pc_sources(pa);
  if (candidates.empty()) return nullptr;
  const auto keep_index = [&](int64_t index) {
    std::vector<PcSourceCandidate> kept;
    for (const auto& candidate : candidates) {
      if (candidate.device_index == index) kept.push_back(candidate);
    }
    return kept;
  };
  // A forced device is binding: if it is not among the candidates the call fails with its own
  // error text and tries no other device.
  if (prefer_forced && _pc_forced_output_device) {
    candidates = keep_index(*_pc_forced_output_device);
    if (candidates.empty()) {
      _last_error = "selected_pc_audio_source_unavailable";
      return nullptr;
    }
  } else if (prefer_forced) {
    // The automatic choice also narrows the list to one device, so no other is tried in this call.
    // With prefer_forced false the whole ranked list stays in play.
    if (const auto choice = _preferred_default_source(pa, candidates)) {
      if (auto kept = keep_index(*choice); !kept.empty()) candidates = std::move(kept);
    }
  }
  const auto count = static_cast<int64_t>(candidates.size());
  // The stored offset may stem from a longer list, hence the modulo: offset 5 with 3 candidates
  // starts at entry 2 and goes on with 0 and 1. The count cannot be zero here, as each path that
  // empties the list has returned or kept the old one.
  const int64_t offset = _pc_next_candidate_offset % count;
  for (int64_t position = 0; position < count; ++position) {
    const PcSourceCandidate& candidate = candidates[static_cast<size_t>((offset + position) % count)];
    const auto info = _safe_query_device(pa, candidate.device_index);
    if (!info) continue;
    std::unique_ptr<PaInputStream> stream;
    try {
      stream = _open_candidate(pa, candidate, *info, run);
      if (!stream) continue;
      // Moved on as soon as the stream is open, so the next call starts behind this candidate. If
      // start() throws, either a later candidate or the lines after the loop set the offset again.
      _pc_next_candidate_offset = (offset + position + 1) % count;
      _active_pc_source = PcAudioSource{candidate.device_index, candidate.mode, candidate.name};
      stream->start();
      // Errors left by candidates that failed earlier in the loop must not outlive a success.
      _last_error.clear();
      return stream;
    } catch (...) {
      _last_error = current_error_description();
      // A stream that exists here was opened but failed to start. It is closed before the next
      // candidate is tried, and a failing close does not stop the loop.
      if (stream) {
        try {
          stream->close();
        } catch (...) {
        }
      }
    }
  }
  // Nothing started: the next call begins one entry further than this one did, and the source
  // recorded before a failed start() is withdrawn.
  _pc_next_candidate_offset = (offset + 1) % count;
  _active_pc_source.reset();
  // A more specific text is kept, be it from a candidate or from a native attempt made before this
  // call.
  if (_last_error.empty()) _last_error = "no_usable_pc_audio_source";
  return nullptr;
}

bool AudioAnalyzer::_can_open_source(PortAudioBackend& pa, int dev_idx, const std::string& mode) {
  const auto info = _safe_query_device(pa, dev_idx);
  if (!info) return false;
  try {
    const auto request = _stream_request(pa, dev_idx, mode, *info, PROBE_FRAMES_PER_BUFFER);
    if (!request) return false;
    auto stream = pa.open_input_stream(*request, [](const float*, unsigned long, int) { return true; });
    // Closed without being started. A throw from close() also makes the answer false.
    stream->close();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace brilvane
