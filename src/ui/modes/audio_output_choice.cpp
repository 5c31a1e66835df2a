#include "ui/modes/audio_output_choice.h"

namespace brilvane {

std::optional<PcOutputDeviceId> stored_output_choice(PcOutputDeviceId item_id) {
  if (item_id >= 0 || item_id <= RENDER_ENDPOINT_ID_BASE) return item_id;
  return std::nullopt;
}

OutputListSelection select_output_entry(const std::vector<PcOutputDeviceEntry>& entries, const KeptOutputChoice& keep,
                                        PcOutputDeviceId automatic) {
  const PcOutputDeviceId wanted = keep.id.value_or(automatic);
  for (size_t i = 0; i < entries.size(); ++i) {
    const bool same = keep.name.empty() ? entries[i].id == wanted : entries[i].label == keep.name;
    if (same) return {static_cast<int>(i), entries[i].id};
  }
  const bool kept_something = keep.id.has_value() || !keep.name.empty();
  return {0, entries.empty() ? automatic : entries.front().id, kept_something && !entries.empty()};
}

}  // namespace brilvane
