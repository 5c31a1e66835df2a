#pragma once
// Which variant of the program runs (full or lite) and which optional features it carries.
// Decided once per process from the two tables below, the optional build_variant.json in the
// shipped configuration folder and the BRILVANE_VARIANT / BRILVANE_OPENRGB_ENABLED /
// BRILVANE_PAWNIO_ENABLED environment variables. Nothing here fails: bad input falls back.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "utils/json_convert.h"

namespace brilvane {

// The resolved record. After resolution `variant` is "full" or "lite" and `display_name` is
// "Full" or "Lite" to match; a lite record has both features off unless the environment switched
// one back on.
struct BuildVariant {
  std::string variant = "full";
  std::string display_name = "Full";
  bool openrgb_enabled = true;
  bool pawnio_enabled = true;
  bool store_candidate = false;  // hot-keys default off, automatic power-on waits 2200 ms
  Json extra = Json::object();   // members the variant file adds beyond the five, in file order

  // The whole record as one object: the five members first, then `extra` (as reports store it).
  Json to_json() const;
  friend bool operator==(const BuildVariant&, const BuildVariant&) = default;
};

inline const BuildVariant DEFAULT_BUILD_VARIANT{"full", "Full", true, true, false};
inline const BuildVariant LITE_BUILD_VARIANT{"lite", "Lite", false, false, true};

inline constexpr const char* BUILD_VARIANT_FILE_NAME = "build_variant.json";

// Everything the resolution reads, so it can run against any file and environment.
struct BuildVariantSources {
  std::filesystem::path variant_file;         // read when it exists
  std::optional<std::string> variant;         // BRILVANE_VARIANT (none = unset)
  std::optional<std::string> openrgb_enabled;  // BRILVANE_OPENRGB_ENABLED
  std::optional<std::string> pawnio_enabled;   // BRILVANE_PAWNIO_ENABLED

  // bundled_config_dir()/build_variant.json and the process environment.
  static BuildVariantSources from_process();
};

// Resolves a record from `sources` without touching the process-wide cache.
BuildVariant resolve_build_variant(const BuildVariantSources& sources);

// The process-wide record: resolved from BuildVariantSources::from_process() at the first call and
// returned unchanged afterwards. Thread-safe.
BuildVariant load_build_variant();

std::string current_variant();
bool is_lite_variant();
bool is_openrgb_enabled();
bool is_pawnio_enabled();

// Sets BRILVANE_VARIANT to the normalised name and drops the cached record, so the next call
// resolves again. An absent or empty name does nothing. Changes the process environment: call
// it only while no other thread reads the environment.
void set_runtime_variant(std::optional<std::string_view> variant);

}  // namespace brilvane
