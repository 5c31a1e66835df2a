/*
 * Works out which variant this build is and which features it has. resolve_build_variant layers
 * its sources, later ones winning: built-in defaults, the variant file, a variant named in the
 * environment, then the environment's two feature switches. load_build_variant does this on first
 * use and keeps the record in a mutex-guarded cache, which the query functions read through it.
 * set_runtime_variant changes the environment and empties that cache, so the next query resolves
 * again.
 */
#include "utils/build_variant.h"

#include <cstdlib>
#include <mutex>

#include "utils/json_text.h"
#include "utils/path_utils.h"
#include "utils/product_env.h"
#include "utils/text_file.h"

namespace brilvane {
namespace {

constexpr const char* VARIANT_ENV = "VARIANT";
// The members that have fields of their own. resolve_build_variant removes them from the record so
// that `extra` holds just the rest; a new field belongs here and in to_json.
constexpr const char* FIVE_KEYS[] = {"variant", "display_name", "openrgb_enabled", "pawnio_enabled",
                                     "store_candidate"};

// "full" or "lite"; absent, empty, zero, false and every unknown name give "full".
std::string normalize_variant_name(const Json& value) {
  const std::string name = truth_value(value) ? lower(trim(text_of(value))) : std::string();
  return name == "lite" ? "lite" : "full";
}

// Word boolean of an environment value: none when unset or not one of the known words.
std::optional<bool> word_bool(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const std::string word = lower(trim(*value));
  for (const char* yes : {"1", "true", "yes", "on", "enabled"}) {
    if (word == yes) return true;
  }
  for (const char* no : {"0", "false", "no", "off", "disabled"}) {
    if (word == no) return false;
  }
  // An unknown word is not read as "off": the caller keeps the value it already has.
  return std::nullopt;
}

// Members of the variant file, or none when it is missing, unreadable or not an object.
std::optional<Json> read_variant_file(const std::filesystem::path& file) {
  const auto text = read_utf8_file(file);
  if (!text) return std::nullopt;
  auto document = parse_json_text(*text);
  if (!document || !document->is_object()) return std::nullopt;
  return document;
}

// `mutex` guards `record`; an empty record means the next load must resolve.
struct VariantCache {
  std::mutex mutex;
  std::optional<BuildVariant> record;
};

VariantCache& cache() {
  static VariantCache instance;
  return instance;
}

}  // namespace

Json BuildVariant::to_json() const {
  Json out = {{"variant", variant},
              {"display_name", display_name},
              {"openrgb_enabled", openrgb_enabled},
              {"pawnio_enabled", pawnio_enabled},
              {"store_candidate", store_candidate}};
  // Written last, so an extra member would win over a field of the same name; records from
  // resolve_build_variant hold no such member.
  for (const auto& [key, value] : extra.items()) out[key] = value;
  return out;
}

BuildVariantSources BuildVariantSources::from_process() {
  return {bundled_config_dir() / BUILD_VARIANT_FILE_NAME, product_env(VARIANT_ENV), product_env("OPENRGB_ENABLED"),
          product_env("PAWNIO_ENABLED")};
}

BuildVariant resolve_build_variant(const BuildVariantSources& sources) {
  // Starting from the full defaults lets the file name only the members it changes; an unreadable
  // file changes none.
  Json record = DEFAULT_BUILD_VARIANT.to_json();
  std::error_code ignored;
  if (std::filesystem::exists(sources.variant_file, ignored)) {
    if (auto file = read_variant_file(sources.variant_file)) {
      for (auto& [key, value] : file->items()) record[key] = value;
    }
  }
  // A variant named in the environment replaces everything the file said.
  if (const std::string chosen(trim(sources.variant.value_or(""))); !chosen.empty()) {
    const bool lite = normalize_variant_name(chosen) == "lite";
    // The whole record is replaced, so the file's flags and extra members go too, even when an
    // unknown name has selected "full".
    record = (lite ? LITE_BUILD_VARIANT : DEFAULT_BUILD_VARIANT).to_json();
  }

  BuildVariant out;
  out.variant = normalize_variant_name(record.contains("variant") ? record["variant"] : Json());
  const bool lite = out.variant == "lite";
  out.display_name = lite ? "Lite" : "Full";
  if (lite) {
    // A lite build ignores the file's flags: {"variant": "lite", "openrgb_enabled": true} still
    // gives false here.
    out.openrgb_enabled = false;
    out.pawnio_enabled = false;
    out.store_candidate = true;
  } else {
    out.openrgb_enabled = truth_or(record, "openrgb_enabled", true);
    out.pawnio_enabled = truth_or(record, "pawnio_enabled", true);
    out.store_candidate = truth_or(record, "store_candidate", false);
  }
  // The environment may switch a feature back on, in a lite build too.
  if (const auto on = word_bool(sources.openrgb_enabled)) out.openrgb_enabled = *on;
  // The switch works both ways: "off" disables the feature in a full build.
  if (const auto on = word_bool(sources.pawnio_enabled)) out.pawnio_enabled = *on;

  for (const char* key : FIVE_KEYS) record.erase(key);
  out.extra = std::move(record);
  return out;
}

BuildVariant load_build_variant() {
  VariantCache& c = cache();
  std::lock_guard lock(c.mutex);
  // Resolved under the lock, so threads arriving together resolve once. Later changes to the file
  // or environment go unseen until the cache is emptied.
  if (!c.record) c.record = resolve_build_variant(BuildVariantSources::from_process());
  return *c.record;
}

std::string current_variant() { return load_build_variant().variant; }

bool is_lite_variant() { return current_variant() == "lite"; }

// Each query locks and loads separately. Code that needs several values to agree should take one
// record from load_build_variant.
bool is_openrgb_enabled() { return load_build_variant().openrgb_enabled; }

bool is_pawnio_enabled() { return load_build_variant().pawnio_enabled; }

void set_runtime_variant(std::optional<std::string_view> variant) {
  // Neither none nor an empty name undoes an earlier choice; both leave everything as it is.
  if (!variant || variant->empty()) return;
  VariantCache& c = cache();
  std::lock_guard lock(c.mutex);
  ::setenv((std::string(ENV_PREFIX) + VARIANT_ENV).c_str(), normalize_variant_name(std::string(*variant)).c_str(), 1);
  // Emptied under the same lock as the setenv, so no load can cache the old variant in between.
  c.record.reset();
}

}  // namespace brilvane
