#pragma once
// The languages a window can be set to (LANG_ORDER after "system") as the parameters of a test
// suite, each case named after its language as gtest allows ("de-DE" gives "de_DE").
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "ui/text/language.h"

namespace brilvane::test {

inline auto window_languages() { return ::testing::ValuesIn(LANG_ORDER.begin() + 1, LANG_ORDER.end()); }

inline std::string language_case_name(const ::testing::TestParamInfo<std::string_view>& info) {
  std::string name(info.param);
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

}  // namespace brilvane::test
