#pragma once
// Switches the C library's numeric formatting to German (decimal comma) for one scope, the way a
// desktop session with a German locale does once the window has applied it. Where the machine has
// no German locale installed, one is compiled from the system's locale sources into a private
// folder once per test program. Tests only: the locale is process-wide.
#include <filesystem>
#include <string>

namespace brilvane::testing {

// A folder holding the German locale "de_DE.UTF-8", compiled once per test program, for a child
// started with LOCPATH=<folder> LC_ALL=de_DE.UTF-8 as on a German desktop; empty when none could be made.
std::filesystem::path german_locale_folder();

class ScopedGermanNumericLocale {
 public:
  ScopedGermanNumericLocale();
  ~ScopedGermanNumericLocale();
  ScopedGermanNumericLocale(const ScopedGermanNumericLocale&) = delete;
  ScopedGermanNumericLocale& operator=(const ScopedGermanNumericLocale&) = delete;

  // False when no German locale could be had (the test then skips, or fails under the test script).
  bool active() const { return active_; }

 private:
  std::string previous_;
  bool active_ = false;
};

}  // namespace brilvane::testing
