#include "utils/keyed_hash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "support/eventually.h"
#include "support/spawn_program.h"
#include "support/temp_folder.h"

namespace brilvane {
namespace {

constexpr const char* KEY_FILE_SWITCH = "BRILVANE_TEST_HASH_KEY_FILE";

bool same_key(const HashKey& a, const HashKey& b) { return a.k0 == b.k0 && a.k1 == b.k1; }

// Starts this test program afresh as a child that writes the key its process drew into `file`
// (KeyedHashChild.WritesItsKey), waits for it and reads the key back; nothing when the child failed.
std::optional<HashKey> key_drawn_by_another_process(const std::filesystem::path& file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const pid_t child = test::spawn_program("/proc/self/exe", {"--gtest_filter=KeyedHashChild.WritesItsKey"},
                                          {std::string(KEY_FILE_SWITCH) + "=" + file.string()}, &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (child == 0) return std::nullopt;
  int status = 0;
  if (!test::eventually([&] { return ::waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(60),
                        std::chrono::milliseconds(10))) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return std::nullopt;
  }
  const std::string bytes = test::read_bytes(file);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes.size() != sizeof(HashKey)) return std::nullopt;
  HashKey key;
  std::memcpy(&key, bytes.data(), sizeof key);
  return key;
}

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

// The child of the test below: only runs when that test starts it.
TEST(KeyedHashChild, WritesItsKey) {
  const char* file = std::getenv(KEY_FILE_SWITCH);
  if (!file) GTEST_SKIP() << "runs only as a child of KeyedHash.EveryProcessDrawsAKeyOfItsOwn";
  const HashKey key = process_hash_key();
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(&key), sizeof key);
}

// A key that the program holds, whatever it is, is the same in every run and so known to anybody
// who reads the program: each run must draw a key nobody else has.
TEST(KeyedHash, EveryProcessDrawsAKeyOfItsOwn) {
  test::TempFolder folder;
  const auto first = key_drawn_by_another_process(folder / "first");
  const auto second = key_drawn_by_another_process(folder / "second");
  ASSERT_TRUE(first && second) << "a child that writes its key failed";
  EXPECT_FALSE(same_key(*first, *second));
  EXPECT_FALSE(same_key(*first, process_hash_key()));
}

}  // namespace
}  // namespace brilvane
