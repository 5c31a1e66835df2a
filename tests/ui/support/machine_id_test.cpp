// The machine id's fixed examples and its forms of digits.
#include "ui/support/machine_id.h"

#include <gtest/gtest.h>

namespace brilvane {
namespace {

// Separators are dropped and digits past the twentieth cut: the second case holds 22 digits and
// keeps 20. Text with too few digits gives a fixed id, the same with or without blanks around it.
TEST(MachineId, FixedExamples) {
  struct Case {
    const char* stored;
    const char* id;
  };
  const Case cases[] = {
      {"12345678901234567890", "12345678901234567890"},
      {" 1234-5678-9012-3456-7890-99", "12345678901234567890"},
      {"abc", "84342368487090800366"},
      {"  abc \t", "84342368487090800366"},
      {"1234567890", "90218577220985466383"},
  };
  for (const Case& c : cases) EXPECT_EQ(_machine_id_digits(c.stored), c.id) << c.stored;
}

// One digit short, the stored digits are replaced and not merely padded to 20.
TEST(MachineId, NineteenDigitsAreNotEnough) {
  const std::string id = _machine_id_digits("1234567890123456789");
  EXPECT_EQ(id.size(), 20u);
  EXPECT_NE(id.substr(0, 19), "1234567890123456789");
}

// Characters are counted, not bytes: twenty full-width digits take 60 bytes in UTF-8 and come back
// whole.
TEST(MachineId, DigitsOfOtherFormsCountAndStayAsTheyAre) {
  std::string full_width;
  for (int i = 0; i < 20; ++i) full_width += "\xEF\xBC\x91";  // "１"
  EXPECT_EQ(_machine_id_digits(full_width), full_width);
  // Superscript and circled digits are digits too.
  const std::string mixed = "\xC2\xB2\xE2\x91\xA0" "123456789012345678";
  // Two special digits and 18 plain ones make exactly 20.
  EXPECT_EQ(_machine_id_digits(mixed), mixed);
}

// The ideographic space U+3000 counts as blank too.
TEST(MachineId, EmptyOrBlankGivesAFreshRandomId) {
  const std::string first = _machine_id_digits("");
  const std::string second = _machine_id_digits(" \u3000 ");
  for (const std::string& id : {first, second}) {
    EXPECT_EQ(id.size(), 20u);
    EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
    EXPECT_NE(id[0], '0');
  }
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace brilvane
