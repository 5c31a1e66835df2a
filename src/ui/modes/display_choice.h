#pragma once
// The choice of the display the screen mode samples, and the capture-source rows, as pure
// functions over the display labels and the stored `capture` settings section. Tested without a
// window.
#include <string>
#include <string_view>
#include <vector>

#include "utils/json_convert.h"

namespace brilvane {

// The label shown when no display can be listed.
inline constexpr const char* NO_DISPLAY_LABEL = "Display 0";

// A label of the primary display: it holds "| Primary |" or ends with "| Primary".
bool is_primary_display_label(std::string_view label);

// The row to select among `labels` (a display's row is its index), by the first rule that gives
// one: the stored `display_label` (trimmed) equal to a label, its first occurrence; the stored
// `display_index` as a whole JSON number, or as a text that spells a decimal integer, when it is a
// row; the primary display; row 0. `capture` is the stored section; anything but an object counts
// as empty. Never throws.
int preferred_display_index(const std::vector<std::string>& labels, const Json& capture);

// The row of the capture-source choice for a source key, its index in CAPTURE_SOURCE_KEYS: "auto" 0,
// "dxgi" 1, "wgc" 2, "gdi" 3, anything else 0.
int capture_source_row(std::string_view source);

}  // namespace brilvane
