#include "utils/unicode_text.h"

#include <gtest/gtest.h>

namespace brilvane {
namespace {

TEST(UnicodeText, TrimRemovesEveryKindOfBlankAtTheEndsOnly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {" \t\n", ""},
      {"\u00a0\u3000a  b\u2003\u0085", "a  b"},
      {"\u200bword", "\u200bword"},          // zero-width space is no white space
      {"\xff word \xfe", "\xff word \xfe"},  // invalid bytes are kept and end the trimming
      {"\x1f x \x1c", "x"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(unicode_trim(input), expected) << input;
}

TEST(UnicodeText, LowerMapsLettersWithALowerForm) {
  EXPECT_EQ(unicode_lower("BRILVANE RGB"), "brilvane rgb");
  EXPECT_EQ(unicode_lower("ÄÖÜ ΣΑ Жук"), "äöü σα жук");
  EXPECT_EQ(unicode_lower("ß 123 \xff"), "ß 123 \xff");
  EXPECT_EQ(unicode_lower("\xc0\x80"), "\xc0\x80") << "an overlong form is not decoded";
}

TEST(UnicodeText, LettersAndDigitsDropPunctuationSpacingAndBadBytes) {
  EXPECT_EQ(letters_and_digits("Speakers (Realtek-HD 2)"), "SpeakersRealtekHD2");
  EXPECT_EQ(letters_and_digits("扬声器 – Ä\xff"), "扬声器Ä");
  EXPECT_EQ(letters_and_digits(""), "");
}

}  // namespace
}  // namespace brilvane
