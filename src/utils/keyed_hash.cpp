/*
 * Turns a text into a 64-bit hash that depends on a two-word key. The state is seeded from the
 * key, takes in the text eight bytes at a time plus a closing word, and is mixed again before
 * being folded together. The process key is drawn once, so hashes under it match only within one
 * run.
 */
#include "utils/keyed_hash.h"

#include <bit>
#include <random>

namespace brilvane {
namespace {

struct SipState {
  uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void absorb(uint64_t word) {
    v3 ^= word;
    round();
    round();
    v0 ^= word;
  }
};

// Eight bytes read as a little-endian number, whatever the machine's order.
uint64_t little_endian_word(const unsigned char* bytes, size_t count) {
  uint64_t word = 0;
  // Widened before the shift, which reaches 56 bits; a count of 0 gives 0.
  for (size_t i = 0; i < count; ++i) word |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return word;
}

}  // namespace

uint64_t sip_hash(std::string_view bytes, const HashKey& key) noexcept {
  SipState state{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL, key.k0 ^ 0x6c7967656e657261ULL,
                 key.k1 ^ 0x7465646279746573ULL};
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t whole = bytes.size() / 8 * 8;
  for (size_t at = 0; at < whole; at += 8) state.absorb(little_endian_word(data + at, 8));
  // At most 7 bytes remain, leaving the top byte for the length modulo 256: 11 bytes put 3 here
  // under an 11. Without it, "a" and "a" plus a NUL would give the same word.
  state.absorb(little_endian_word(data + whole, bytes.size() - whole) | (static_cast<uint64_t>(bytes.size()) << 56));
  state.v2 ^= 0xff;
  for (int i = 0; i < 4; ++i) state.round();
  return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

const HashKey& process_hash_key() {
  // Initialised once even when threads arrive together.
  static const HashKey key = [] {
    std::random_device random;
    const auto draw = [&random] { return static_cast<uint64_t>(random()) << 32 | random(); };
    return HashKey{draw(), draw()};
  }();
  return key;
}

}  // namespace brilvane
