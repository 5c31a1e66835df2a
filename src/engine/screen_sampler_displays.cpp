// The sampler's display side: duplication outputs, the display list with its metadata, and the
// choice of display.
#include <algorithm>

#include "engine/screen_sampler.h"

namespace brilvane {

// A missing layer and a failed query both give an empty list, so callers need no error handling of
// their own.
std::vector<DuplicationOutput> ScreenSampler::_parse_dxcam_outputs() const {
  if (!platform_.duplication) return {};
  try {
    return platform_.duplication->outputs();
  } catch (...) {
    return {};
  }
}

OutputIndexMap ScreenSampler::_build_dxcam_index_map(const std::vector<UiDisplayRecord>& ui_displays) const {
  return build_output_index_map(ui_displays, _parse_dxcam_outputs());
}

int ScreenSampler::_resolve_dxcam_output_index(int ui_index) const {
  // Holding the pointer keeps this map valid even if list_displays stores a new one during the
  // lookup.
  const std::shared_ptr<const OutputIndexMap> map = dxcam_ui_to_output_idx_.load();
  const int idx = std::max(0, ui_index);
  if (auto found = map->find(idx); found != map->end()) return found->second;
  // Taken when the map has no entry for the display, as before the first list_displays, when it is
  // still empty.
  return resolve_output_index(idx, {}, _parse_dxcam_outputs());
}

DisplayMetaMap ScreenSampler::_windows_display_meta() const {
  if (!platform_.full_backend_table) return {};
  return collect_display_meta(platform_.display_devices.get());
}

EdidSize ScreenSampler::_edid_diag_from_device_key(const std::string& device_key) const {
  return edid_size_for_device_key(platform_.display_devices.get(), device_key);
}

void ScreenSampler::set_display_index(int index) {
  {
    // capture copies the index and the back-end pointers under this same lock.
    std::lock_guard lock(backend_lock_);
    display_index_.store(std::max(0, index));
  }
  // A duplicator is opened for one output, so another display needs a new one; the next capture
  // opens it.
  _reset_backend();
}

std::vector<std::string> ScreenSampler::list_displays() {
  try {
    if (!platform_.open_grab_context) throw CaptureFailure("LayerUnavailable", "no plain capture layer");
    std::shared_ptr<ScreenGrabContext> context = platform_.open_grab_context();
    if (!context) throw CaptureFailure("OpenFailed", "no plain capture context");
    // Closes the context on each way out of the block, by return or by exception. Its destructor
    // swallows errors because a throw during unwinding would end the program.
    struct CloseAtEnd {
      ScreenGrabContext& context;
      ~CloseAtEnd() {
        try {
          context.close();
        } catch (...) {
        }
      }
    } close_at_end{*context};

    std::vector<MonitorRect> monitors = context->monitors();
    // The first entry is not listed as a display, so at least two are needed to show one.
    if (monitors.size() > 1) {
      monitors.erase(monitors.begin());
      const DisplayMetaMap meta_map = _windows_display_meta();
      std::vector<std::string> labels;
      std::vector<UiDisplayRecord> records;
      for (size_t idx = 0; idx < monitors.size(); ++idx) {
        const MonitorRect& rect = monitors[idx];
        // Metadata is matched by the exact rectangle; a display without a match is described from
        // its position and size alone.
        auto meta = std::find_if(meta_map.begin(), meta_map.end(), [&](const auto& entry) { return entry.first == rect; });
        ListedDisplay listed =
            describe_display(static_cast<int>(idx), rect, meta == meta_map.end() ? nullptr : &meta->second);
        labels.push_back(std::move(listed.label));
        records.push_back(listed.record);
      }
      // Stored only after every display was described, so a failure on the way leaves the former
      // map in use.
      dxcam_ui_to_output_idx_.store(std::make_shared<const OutputIndexMap>(_build_dxcam_index_map(records)));
      return labels;
    }
  } catch (...) {
    // Any failure of the full listing falls back to what the open back-end knows.
  }
  return _list_displays_fallback();
}

std::vector<std::string> ScreenSampler::_list_displays_fallback() {
  std::string name;
  std::shared_ptr<ScreenGrabContext> context;
  {
    std::lock_guard lock(backend_lock_);
    name = backend_name_.load();
    context = gdi_backend_;
  }
  if (name.starts_with("mss") && context) {
    try {
      std::vector<MonitorRect> monitors = context->monitors();
      if (monitors.size() > 1) {
        std::vector<std::string> labels;
        // Labels count from 0 although the loop starts at 1: entry 1 becomes display 0, the
        // numbering list_displays uses.
        for (size_t i = 1; i < monitors.size(); ++i)
          labels.push_back(short_display_label(static_cast<int>(i - 1), monitors[i]));
        return labels;
      }
    } catch (...) {
      // A context that fails here is dropped, and a later capture opens a fresh one.
      _reset_backend();
    }
  }
  return {"Display 0"};
}

}  // namespace brilvane
