#include "utils/run_files.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <vector>

namespace brilvane {

int remove_older_run_files(const std::filesystem::path& folder, const RunKeyOf& run_key_of, size_t keep) {
  std::map<std::string, std::vector<std::filesystem::path>> runs;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (!it->is_regular_file(ignored)) continue;
    if (const std::optional<std::string> key = run_key_of(it->path().filename().string()))
      runs[*key].push_back(it->path());
  }
  int removed = 0;
  size_t older = runs.size() > keep ? runs.size() - keep : 0;
  for (auto run = runs.begin(); older > 0; ++run, --older)
    for (const std::filesystem::path& file : run->second) {
      std::error_code ignored;
      if (std::filesystem::remove(file, ignored)) ++removed;
    }
  return removed;
}

std::optional<std::string> read_file_tail(const std::filesystem::path& file, size_t max_bytes) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const std::streamoff size = in.tellg();
  if (size < 0) return std::nullopt;
  const auto length = static_cast<std::streamoff>(std::min<size_t>(static_cast<size_t>(size), max_bytes));
  in.seekg(size - length);
  std::string bytes(static_cast<size_t>(length), '\0');
  in.read(bytes.data(), length);
  if (in.bad()) return std::nullopt;
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

}  // namespace brilvane
