#pragma once
// The result of a utility operation: a success flag and a snake_case code, optionally followed by a
// colon and a detail text.
#include <string>

namespace brilvane {

struct Status {
  bool ok = false;
  std::string code;
  friend bool operator==(const Status&, const Status&) = default;
};

}  // namespace brilvane
