#pragma once
// Keys a hostile file could hold against a hash index built on std::hash, which anybody can compute
// ahead: texts whose hashes agree in their low bits, so that an index of fewer slots than
// 2^bits puts them all on one run of slots.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brilvane::test {

// `count` distinct keys "k<n>" whose std::hash agree in their low `bits` bits (finding each takes
// about 2^bits tries).
inline std::vector<std::string> keys_colliding_under_std_hash(size_t count, int bits) {
  const size_t mask = (size_t{1} << bits) - 1;
  const std::hash<std::string_view> hash;
  const size_t shared = hash("k0") & mask;
  std::vector<std::string> keys;
  keys.reserve(count);
  for (uint64_t n = 0; keys.size() < count; ++n) {
    std::string key = 'k' + std::to_string(n);
    if ((hash(key) & mask) == shared) keys.push_back(std::move(key));
  }
  return keys;
}

// `count` keys as a program writes them: "k0", "k1", …
inline std::vector<std::string> ordinary_keys(size_t count) {
  std::vector<std::string> keys;
  keys.reserve(count);
  for (size_t n = 0; n < count; ++n) keys.push_back('k' + std::to_string(n));
  return keys;
}

// One JSON object of those keys, each holding its position: {"k0": 0, …}.
inline std::string object_of_keys(const std::vector<std::string>& keys) {
  std::string text = "{";
  for (size_t i = 0; i < keys.size(); ++i) text += (i ? ", \"" : "\"") + keys[i] + "\": " + std::to_string(i);
  return text + "}";
}

}  // namespace brilvane::test
