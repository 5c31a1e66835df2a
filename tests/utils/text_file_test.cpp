/*
 * Checks UTF-8 validation on literal byte strings and file reading on bytes written to a temporary
 * folder, where the reader gives the text without its leading byte order mark, or no value for
 * invalid bytes, a missing file or a folder.
 */
#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "utils/text_file.h"

namespace brilvane {
namespace {

TEST(TextFile, ValidatesUtf8) {
  struct Case { std::string bytes; bool valid; };
  const Case cases[] = {
      {"plain", true}, {"\xE7\x81\xAF", true}, {"\xF0\x9F\x92\xA1", true}, {"", true},
      {"\xC3", false},              // cut short
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xFF", false}, {"a\x80", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
}

TEST(TextFile, ReadsUtf8WithoutByteOrderMark) {
  test::TempFolder folder;
  test::write_bytes(folder / "bom.txt", "\xEF\xBB\xBFtoken\n");
  // 0xE9 opens a three-byte sequence in UTF-8, but the file ends there.
  test::write_bytes(folder / "latin1.txt", "caf\xE9");
  std::filesystem::create_directory(folder / "sub");

  EXPECT_EQ(read_utf8_file(folder / "bom.txt"), "token\n");
  EXPECT_FALSE(read_utf8_file(folder / "latin1.txt"));
  EXPECT_FALSE(read_utf8_file(folder / "missing.txt"));
  EXPECT_FALSE(read_utf8_file(folder / "sub"));
}

}  // namespace
}  // namespace brilvane
