// The reading of an object's keys costs about one look at the key index each, whatever keys a
// file holds. Counted in looks, not timed: a reading whose cost grows with the square of the keys
// (a linear search, or keys crafted to share their slots) reads the small documents of any test
// in no time.
#include "utils/json_document_builder.h"

#include <gtest/gtest.h>

#include "support/colliding_keys.h"
#include "utils/json_text.h"

namespace brilvane {
namespace {

TEST(JsonDocumentBuilder, EachKeyTakesAboutOneLookHoweverTheKeysAreChosen) {
  constexpr size_t COUNT = 2000;
  const struct {
    const char* name;
    std::vector<std::string> keys;
  } cases[] = {{"ordinary keys", test::ordinary_keys(COUNT)},
               // An index on std::hash of 4,096 slots would give these two runs of 1,000 slots.
               {"keys crafted against std::hash", test::keys_colliding_under_std_hash(COUNT, 11)}};
  for (const auto& c : cases) {
    JsonDocumentBuilder builder(nullptr, JSON_MAX_DEPTH, false);
    ASSERT_TRUE(Json::sax_parse(test::object_of_keys(c.keys), &builder)) << c.name;
    const std::optional<Json> document = builder.document();
    ASSERT_TRUE(document) << c.name;
    ASSERT_EQ(document->size(), COUNT) << c.name;
    EXPECT_EQ((*document)[c.keys.back()], COUNT - 1) << c.name;
    EXPECT_LE(builder.key_probes(), 3 * COUNT) << c.name;
  }
}

}  // namespace
}  // namespace brilvane
