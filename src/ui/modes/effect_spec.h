#pragma once
// A palette or scene choice turned into an effect: what the controller is given for a group in
// that mode and what the strip previews render.
#include <string>
#include <vector>

#include "ui/widgets/color_triple.h"
#include "utils/json_convert.h"

namespace brilvane {

struct EffectSpec {
  std::string mode;              // engine mode: solid, breathing, rainbow, wave or meteor
  Json params = Json::object();  // the engine mode's parameters, a new map
  ColorTriple color{};           // the group's solid colour, 0..255 each

  // The colour as the controller takes it.
  std::vector<double> solid_color() const { return {double(color[0]), double(color[1]), double(color[2])}; }
  friend bool operator==(const EffectSpec&, const EffectSpec&) = default;
};

}  // namespace brilvane
