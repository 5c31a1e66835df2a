#pragma once
// A colour as the window passes it between the colour field, the swatches and the profiles:
// red, green and blue, normally 0 to 255 each.
#include <array>

namespace brilvane {

using ColorTriple = std::array<int, 3>;

}  // namespace brilvane
