#include "support/german_numeric_locale.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace brilvane::testing {
namespace {

constexpr const char* GERMAN = "de_DE.UTF-8";

// The German locale compiled with localedef into a folder of this process, once; the folder goes
// when the program that made it ends, not when a child forked from it does (a death test's), while
// the program still uses it. Empty when it could not be made.
class CompiledLocale {
 public:
  CompiledLocale() : maker_(::getpid()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "brilvane-locale-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    folder_ = pattern;
    std::vector<std::string> args{"localedef", "-i", "de_DE", "-f", "UTF-8", (folder_ / GERMAN).string()};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "localedef", nullptr, nullptr, argv.data(), environ) != 0) return;
    int status = 0;
    waitpid(pid, &status, 0);
  }
  ~CompiledLocale() {
    std::error_code ignored;
    if (!folder_.empty() && ::getpid() == maker_) std::filesystem::remove_all(folder_, ignored);
  }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  pid_t maker_;
  std::filesystem::path folder_;
};

// Selects the German numeric locale from `folder`. The C library's locale search path is set only
// for this call: left in place, every later locale lookup of the program would read it (and the
// C library keeps a copy of it per lookup that is never freed).
bool select_from(const std::filesystem::path& folder) {
  const char* previous = std::getenv("LOCPATH");
  const std::optional<std::string> kept = previous ? std::optional<std::string>(previous) : std::nullopt;
  ::setenv("LOCPATH", folder.c_str(), 1);
  const bool selected = std::setlocale(LC_NUMERIC, GERMAN) != nullptr;
  if (kept) {
    ::setenv("LOCPATH", kept->c_str(), 1);
  } else {
    ::unsetenv("LOCPATH");
  }
  return selected;
}

const CompiledLocale& compiled_locale() {
  static const CompiledLocale compiled;
  return compiled;
}

}  // namespace

std::filesystem::path german_locale_folder() {
  const std::filesystem::path& folder = compiled_locale().folder();
  std::error_code missing;
  return std::filesystem::exists(folder / GERMAN, missing) ? folder : std::filesystem::path();
}

ScopedGermanNumericLocale::ScopedGermanNumericLocale() {
  if (const char* current = std::setlocale(LC_NUMERIC, nullptr)) previous_ = current;
  active_ = std::setlocale(LC_NUMERIC, GERMAN) != nullptr;
  if (!active_) {
    const std::filesystem::path folder = german_locale_folder();
    active_ = !folder.empty() && select_from(folder);
  }
}

ScopedGermanNumericLocale::~ScopedGermanNumericLocale() {
  std::setlocale(LC_NUMERIC, previous_.empty() ? "C" : previous_.c_str());
}

}  // namespace brilvane::testing
