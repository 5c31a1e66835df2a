#pragma once
// How the music visualiser lays its 38 shape values and its colour positions along the strip:
// eight layouts chosen by the group's spread word. Pure functions of their arguments; any thread.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brilvane {

enum class SpreadFamily { forward, reverse, center_out, edge_in, mirror, pingpong, split, spark, unknown };

// The spread word as the layouts compare it: an empty word becomes "ltr"; otherwise trimmed,
// lower-cased, every "-" replaced by "_". A word of white space alone becomes the empty word.
std::string normalize_spread_word(std::string_view spread);

// The family of an already normalised word; `unknown` lays out like `forward`.
SpreadFamily spread_family(std::string_view normalized_word);

// The shape laid out by the spread's family. `phase` is a clock reading in seconds, `env` and
// `beat_strength` the rhythm of this frame (all finite). For forward, unknown words and n <= 1
// the shape comes back unchanged; every family returns n values.
std::vector<float> apply_music_spread(std::span<const float> shape, std::string_view spread, double phase,
                                      double env, double beat_strength);

// Each position along the strip (0 first pixel .. 1 last) mapped to its position along the colour
// gradient, so that the colours follow the layout. Forward, pingpong, spark and unknown words keep
// the positions.
std::vector<float> music_spread_position(std::span<const float> pos, std::string_view spread);

}  // namespace brilvane
