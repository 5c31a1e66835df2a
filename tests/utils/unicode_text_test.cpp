/*
 * Pins down how the text helpers treat Unicode, with inputs that mix scripts, multi-byte
 * characters and broken bytes. Positions count in code points, and the functions differ in what
 * they do with invalid bytes: trimming and lowering keep them, while decoding and the letter
 * filter drop them.
 */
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
  // C0 80 is a two-byte spelling of U+0000, so it counts as invalid and stays as it is.
  EXPECT_EQ(unicode_lower("\xc0\x80"), "\xc0\x80") << "an overlong form is not decoded";
}

TEST(UnicodeText, LettersAndDigitsDropPunctuationSpacingAndBadBytes) {
  EXPECT_EQ(letters_and_digits("Speakers (Realtek-HD 2)"), "SpeakersRealtekHD2");
  EXPECT_EQ(letters_and_digits("扬声器 – Ä\xff"), "扬声器Ä");
  EXPECT_EQ(letters_and_digits(""), "");
}

TEST(UnicodeText, HeadAndTailCountCodePointsNotBytes) {
  // Six code points in 13 bytes (1+1+3+3+4+1), so a cut made by bytes would split a character.
  const std::string text = "ab汉字😀z";
  EXPECT_EQ(utf8_head(text, 5), "ab汉字😀");
  EXPECT_EQ(utf8_head(text, 6), text);
  EXPECT_EQ(utf8_head(text, 3), "ab汉");
  EXPECT_EQ(utf8_tail(text, 2), "😀z");
  EXPECT_EQ(utf8_tail(text, 0), "");
  EXPECT_EQ(utf8_tail(text, 99), text);
  EXPECT_EQ(utf8_head(text, 99), text);
}

TEST(UnicodeText, InvalidBytesAreDroppedOrReplaced) {
  // The literal is split because a hex escape takes in all hex digits that follow, and b is one.
  // The final C3 opens a sequence that never ends, so it goes too.
  EXPECT_EQ(drop_invalid_utf8("a\xFF" "b\xC3"), "ab");
  EXPECT_EQ(replace_invalid_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(encode_utf8(decode_utf8("x\xFE汉")), "x汉");
}

TEST(UnicodeText, DecimalDigitsOfEveryScript) {
  EXPECT_EQ(decimal_digit_value(U'7'), 7);
  EXPECT_EQ(decimal_digit_value(U'\uFF15'), 5);    // full-width
  EXPECT_EQ(decimal_digit_value(U'\u0669'), 9);    // Arabic-Indic
  EXPECT_EQ(decimal_digit_value(U'\U0001D7CE'), 0);  // mathematical bold zero
  EXPECT_EQ(decimal_digit_value(U'\u00B2'), -1);   // superscript two is no decimal digit
  EXPECT_EQ(decimal_digit_value(U'a'), -1);
}

}  // namespace
}  // namespace brilvane
