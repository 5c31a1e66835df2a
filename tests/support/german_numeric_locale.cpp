#include "support/german_numeric_locale.h"

#include <spawn.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace brilvane::testing {
namespace {

constexpr const char* GERMAN = "de_DE.UTF-8";

// Compiles the German locale with localedef into a folder of this process and points the C
// library's locale search at it. Runs once; the folder goes when the program ends.
class CompiledLocale {
 public:
  CompiledLocale() {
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
    if (std::filesystem::exists(folder_ / GERMAN / "LC_NUMERIC")) ::setenv("LOCPATH", folder_.c_str(), 1);
  }
  ~CompiledLocale() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace

ScopedGermanNumericLocale::ScopedGermanNumericLocale() {
  if (const char* current = std::setlocale(LC_NUMERIC, nullptr)) previous_ = current;
  active_ = std::setlocale(LC_NUMERIC, GERMAN) != nullptr;
  if (!active_) {
    static CompiledLocale compiled;
    active_ = std::setlocale(LC_NUMERIC, GERMAN) != nullptr;
  }
}

ScopedGermanNumericLocale::~ScopedGermanNumericLocale() {
  std::setlocale(LC_NUMERIC, previous_.empty() ? "C" : previous_.c_str());
}

}  // namespace brilvane::testing
