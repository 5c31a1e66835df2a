#pragma once
// The English text table, which the support tools' tests read their expected texts from.
#include "ui/text/text_catalog.h"

namespace brilvane::test {

inline const TextTable& english_texts() { return _active_text("en-US"); }

}  // namespace brilvane::test
