/*
 * Matches names case-sensitively; "mss" needs only to be the prefix, "dxcam" the whole name.
 */
#include "engine/capture_backend_label.h"

namespace brilvane {

std::string capture_backend_label(std::string_view backend) {
  if (backend == "dxcam") return "X11 SHM";
  if (backend.starts_with("mss")) return "X11 GetImage";
  return std::string(backend);
}

}  // namespace brilvane
