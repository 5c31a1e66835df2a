#pragma once
// Reads "key=value" lines (a tool's shell-style output, a state file) into a map. Lines without
// '=' are skipped; the value is the rest of the line after the first '='.
#include <algorithm>
#include <map>
#include <string>
#include <string_view>

namespace brilvane::test {

inline std::map<std::string, std::string> key_values(std::string_view text) {
  std::map<std::string, std::string> values;
  for (size_t from = 0; from < text.size();) {
    const size_t end = std::min(text.find('\n', from), text.size());
    const std::string_view line = text.substr(from, end - from);
    if (const size_t equals = line.find('='); equals != std::string_view::npos)
      values[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
    from = end + 1;
  }
  return values;
}

}  // namespace brilvane::test
