/*
 * Decides which audio output id is stored and which entry of a refreshed list is selected,
 * matching by kept name or, where no name is kept, by id.
 */
#include "ui/modes/audio_output_choice.h"

namespace brilvane {

std::optional<PcOutputDeviceId> stored_output_choice(PcOutputDeviceId item_id) {
  if (item_id >= 0 || item_id <= RENDER_ENDPOINT_ID_BASE) return item_id;
  return std::nullopt;
}

OutputListSelection select_output_entry(const std::vector<PcOutputDeviceEntry>& entries, const KeptOutputChoice& keep,
                                        PcOutputDeviceId automatic) {
  const PcOutputDeviceId wanted = keep.id.value_or(automatic);
  const auto find = [&entries](auto&& same) -> std::optional<OutputListSelection> {
    for (size_t i = 0; i < entries.size(); ++i)
      if (same(entries[i])) return OutputListSelection{static_cast<int>(i), entries[i].id};
    return std::nullopt;
  };
  std::optional<OutputListSelection> found;
  // A kept name decides alone: if it matches nothing, the id is not tried, as it may now belong to
  // another device.
  if (keep.name.empty()) {
    found = find([wanted](const PcOutputDeviceEntry& e) { return e.id == wanted; });
  } else {
    found = find([&keep](const PcOutputDeviceEntry& e) { return !e.device_name.empty() && e.device_name == keep.name; });
    // Runs only after the whole list was searched by device name, so a later device name match
    // beats an earlier label match.
    if (!found) found = find([&keep](const PcOutputDeviceEntry& e) { return e.label == keep.name; });
  }
  if (found) return *found;
  const bool kept_something = keep.id.has_value() || !keep.name.empty();
  // With nothing kept, falling back to the first entry is not reported as a lost device.
  return {0, entries.empty() ? automatic : entries.front().id, kept_something && !entries.empty()};
}

std::string kept_output_name(const PcOutputDeviceEntry& entry) {
  return entry.device_name.empty() ? entry.label : entry.device_name;
}

}  // namespace brilvane
