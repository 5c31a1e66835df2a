#pragma once
// A hardware button report of the ambient controller.
#include <string>

namespace brilvane {

struct ButtonEvent {
  int button = 0;
  int state = 0;
  std::string source;
};

}  // namespace brilvane
