#pragma once
// A hash of texts that nobody outside the process can steer: SipHash-2-4 under a key drawn at
// random once per process. A hash index over texts that come from outside (the keys of a JSON
// file) stays fast only while the texts cannot be chosen to collide; with a hash anybody can
// compute ahead, such as std::hash, a file of keys crafted to land on one slot turns every look-up
// into a walk over all keys before it.
#include <cstdint>
#include <string_view>

namespace brilvane {

struct HashKey {
  uint64_t k0 = 0;
  uint64_t k1 = 0;
};

// SipHash-2-4 of `bytes` under `key`.
uint64_t sip_hash(std::string_view bytes, const HashKey& key) noexcept;

// The process's own key: drawn from std::random_device at first use, the same afterwards. Any thread.
const HashKey& process_hash_key();

// sip_hash under the process's own key.
inline uint64_t keyed_hash(std::string_view bytes) { return sip_hash(bytes, process_hash_key()); }

}  // namespace brilvane
