// The support chat's address with the machine id in its query.
#include "utils/chat_address.h"

#include <gtest/gtest.h>

namespace brilvane {
namespace {

TEST(ChatAddress, QueryRewriteKeepsOrderReplacesInPlaceAndEncodesAsAForm) {
  struct Case {
    const char* address;
    const char* opened;
  };
  // A pair is split at its first "=", so "a=b=c" keeps "b=c" as its value. A repeated name keeps
  // its first place and takes its last value: "a=1&a=2" gives "a=2". Empty pairs vanish, a bare
  // "y" becomes "y=", and a byte that is no valid UTF-8 becomes the replacement character,
  // %EF%BF%BD. An id already in the query is overwritten where it stands; a missing one goes at
  // the end.
  const Case cases[] = {
      {"https://chat.example/page", "https://chat.example/page?uid=ID&machine_id=ID"},
      {"https://chat.example/page?lang=en&uid=old&x=a+b&y",
       "https://chat.example/page?lang=en&uid=ID&x=a+b&y=&machine_id=ID"},
      {"https://chat.example/?a=1&a=2&b=%20x~/:", "https://chat.example/?a=2&b=+x~%2F%3A&uid=ID&machine_id=ID"},
      {"https://chat.example/?a=b=c&&d=", "https://chat.example/?a=b%3Dc&d=&uid=ID&machine_id=ID"},
      {"HTTPS://Chat.Example/Page?machine_id=1#frag", "https://Chat.Example/Page?machine_id=ID&uid=ID#frag"},
      {"https://chat.example/p#", "https://chat.example/p?uid=ID&machine_id=ID"},
      {"https://chat.example/p?n=%E6%B1%89%FF", "https://chat.example/p?n=%E6%B1%89%EF%BF%BD&uid=ID&machine_id=ID"},
  };
  for (const Case& c : cases) EXPECT_EQ(chat_address_with_machine_id(c.address, "ID"), c.opened) << c.address;
}

TEST(ChatAddress, OnlyWebAddressesAreOpened) {
  EXPECT_TRUE(is_web_address("https://chat.example"));
  EXPECT_TRUE(is_web_address(" HTTP://chat.example/x "));
  for (const char* other : {"", "https://", "file:///etc/passwd", "javascript:alert(1)", "chat.example", "ftp://x"})
    EXPECT_FALSE(is_web_address(other)) << other;
}

}  // namespace
}  // namespace brilvane
