#pragma once
// The factory settings document: every key the program ships with, in the order the document
// keeps them. The shipped config/default_settings.json holds the same document; a factory reset
// writes a fresh copy of it.
#include "utils/json_convert.h"

namespace brilvane {

// A new copy each call (callers may change it freely).
Json factory_settings_document();

}  // namespace brilvane
