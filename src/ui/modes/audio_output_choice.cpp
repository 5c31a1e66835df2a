#include "ui/modes/audio_output_choice.h"

namespace brilvane {

std::optional<PcOutputDeviceId> stored_output_choice(PcOutputDeviceId item_id) {
  if (item_id >= 0 || item_id <= RENDER_ENDPOINT_ID_BASE) return item_id;
  return std::nullopt;
}

OutputListSelection select_output_entry(const std::vector<PcOutputDeviceEntry>& entries,
                                        std::optional<PcOutputDeviceId> keep, PcOutputDeviceId automatic) {
  const PcOutputDeviceId wanted = keep.value_or(automatic);
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].id == wanted) return {static_cast<int>(i), wanted};
  return {0, entries.empty() ? automatic : entries.front().id};
}

}  // namespace brilvane
