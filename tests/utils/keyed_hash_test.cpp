#include "utils/keyed_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace brilvane {
namespace {

// The reference vectors of SipHash-2-4: key 00 01 … 0f, message 00 01 … of the given length (one
// without a whole word, one with a word and a tail of seven bytes).
TEST(KeyedHash, GivesTheReferenceSipHash) {
  const HashKey key{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  std::string message;
  EXPECT_EQ(sip_hash(message, key), 0x726fdb47dd0e0e31ULL);
  for (char byte = 0; byte < 15; ++byte) message.push_back(byte);
  EXPECT_EQ(sip_hash(message, key), 0xa129ca6149be45e5ULL);
}

// The process draws its own key once: the same text hashes alike all run long, and unlike under
// the key of anybody who would craft colliding keys ahead (no key at all, say).
TEST(KeyedHash, TheProcessKeyIsDrawnOnceAndIsNobodysGuess) {
  const HashKey& key = process_hash_key();
  EXPECT_EQ(&key, &process_hash_key());
  EXPECT_FALSE(key.k0 == 0 && key.k1 == 0);
  EXPECT_EQ(keyed_hash("brightness"), keyed_hash(std::string("bright") + "ness"));
  EXPECT_NE(keyed_hash("brightness"), sip_hash("brightness", HashKey{}));
}

}  // namespace
}  // namespace brilvane
