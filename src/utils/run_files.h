#pragma once
// Files that each run of the program leaves in a folder (runtime logs, crash logs): only those of
// the last few runs are kept, and a file is read from its end, so neither the folder nor a read
// grows with the number of runs or the length of a run. Plain functions; any thread.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace brilvane {

class OpenFolder;

// The run a file name belongs to, as a key that sorts older runs first (the names carry the
// start stamp "YYYYmmdd_HHMMSS"); none for a file of another kind, which is left alone.
using RunKeyOf = std::function<std::optional<std::string>(const std::string& file_name)>;

// Deletes the regular files of all but the newest `keep` runs in `folder`, held open (so a link
// renamed over its path meanwhile changes nothing). A folder that cannot be listed or a file that
// cannot be deleted is passed over. The number of files deleted.
int remove_older_run_files(const OpenFolder& folder, const RunKeyOf& run_key_of, size_t keep);

// The last `max_bytes` bytes of the regular file `file` (all of it when shorter); none when it
// cannot be read, or under root when a link on its way is refused (platform/owned_files.h).
std::optional<std::string> read_file_tail(const std::filesystem::path& file, size_t max_bytes);
// The same for the file `name` in `folder`, held open, as OpenFolder::open_to_read opens it: a link
// at that name is not followed, and under root a refused second name is not read.
std::optional<std::string> read_file_tail(const OpenFolder& folder, const std::string& name, size_t max_bytes);

}  // namespace brilvane
