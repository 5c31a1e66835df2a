/*
 * Turns stored capture settings into combo-box rows. Each rule that finds its value missing,
 * malformed or out of range falls through to the next, and the last resort is row 0, which is
 * returned even for an empty label list.
 */
#include "ui/modes/display_choice.h"

#include <algorithm>
#include <optional>

#include "ui/text/window_defaults.h"

namespace brilvane {
namespace {

std::optional<int> row_of(const std::optional<int64_t>& index, size_t rows) {
  // The range is checked in 64 bits before the cast, so a huge stored number cannot wrap into a
  // valid row. With 2 rows, 0 and 1 pass; -1 and 2 give none.
  if (!index || *index < 0 || *index >= static_cast<int64_t>(rows)) return std::nullopt;
  return static_cast<int>(*index);
}

}  // namespace

bool is_primary_display_label(std::string_view label) {
  // The word must be closed by a bar or the end of the label, so "A | Primary 2" does not match.
  return label.find("| Primary |") != std::string_view::npos || label.ends_with("| Primary");
}

int preferred_display_index(const std::vector<std::string>& labels, const Json& capture) {
  const Json empty = Json::object();
  const Json& section = capture.is_object() ? capture : empty;

  if (const Json* stored = find_member(section, "display_label"); stored && !stored->is_null()) {
    const std::string label(trim(stored->is_string() ? stored->get<std::string>() : text_of(*stored)));
    const auto found = std::find(labels.begin(), labels.end(), label);
    // An empty stored label counts as no choice, even if the list holds an empty one.
    if (!label.empty() && found != labels.end()) return static_cast<int>(found - labels.begin());
  }
  if (const Json* stored = find_member(section, "display_index")) {
    // A whole JSON number or a text spelling one; a fractional number, a boolean or other text is passed over.
    std::optional<int64_t> index;
    if (stored->is_number_integer() || stored->is_string()) index = to_int(*stored);
    if (const std::optional<int> row = row_of(index, labels.size())) return *row;
  }
  const auto primary = std::find_if(labels.begin(), labels.end(), [](const std::string& label) {
    return is_primary_display_label(label);
  });
  return primary != labels.end() ? static_cast<int>(primary - labels.begin()) : 0;
}

int capture_source_row(std::string_view source) {
  const auto found = std::find(CAPTURE_SOURCE_KEYS.begin(), CAPTURE_SOURCE_KEYS.end(), source);
  return found == CAPTURE_SOURCE_KEYS.end() ? 0 : static_cast<int>(found - CAPTURE_SOURCE_KEYS.begin());
}

}  // namespace brilvane
