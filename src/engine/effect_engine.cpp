// Minimal stand-in; replaced by the real module.
#include "engine/effect_engine.h"

namespace brilvane {

LedFrame EffectEngine::render(const EffectRenderRequest& request) const {
  if (request.total_leds <= 0) return {};
  const Rgb color = request.mode == "solid" ? request.solid_color : Rgb{};
  return LedFrame(static_cast<size_t>(request.total_leds), color);
}

}  // namespace brilvane
