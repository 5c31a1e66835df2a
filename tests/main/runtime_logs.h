#pragma once
// What the program's runtime logs hold (every file of the "runtime_logs" folder beside its settings).
#include <filesystem>
#include <string>

#include "support/temp_folder.h"

namespace brilvane::test {

inline std::string runtime_logs_text(const std::filesystem::path& config) {
  std::string text;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(config / "runtime_logs", error), end; !error && entry != end;
       entry.increment(error))
    text += read_bytes(entry->path());
  return text;
}

}  // namespace brilvane::test
