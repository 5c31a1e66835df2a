/*
 * Turns the scene keys and some fixed colours and factors into named option lists. Each list is
 * made by one of two helpers, which look up the key's caption in the table passed to them. The
 * first call for a list also builds the text catalog if needed, so an error in the language data
 * surfaces there.
 */
#include "ui/text/scene_tables.h"

#include <map>
#include <span>
#include <utility>

#include "ui/text/scene_keys.h"
#include "ui/text/text_catalog.h"

namespace brilvane {
namespace {

// Fields a row leaves out keep their defaults. Speed and intensity rows write {} for the colour
// just to reach the factor behind it.
struct OptionRow {
  const char* key;
  Rgb rgb;
  double factor = 1.0;
};

// An option named by the Simplified Chinese caption of its key in one caption table.
SceneOption named_option(std::string_view key, const CaptionTable& captions) {
  // caption_table has already laid the Chinese captions over the English ones, so a caption
  // missing in Chinese shows in English. The key itself is shown only when both lack it.
  const CaptionMap& names = captions.at(std::string(ROW_NAME_LANG));
  return {std::string(key), caption_or(names, key, QString::fromUtf8(key.data(), key.size())), {}};
}

std::vector<SceneOption> named_options(std::initializer_list<OptionRow> rows, const CaptionTable& captions) {
  std::vector<SceneOption> out;
  for (const OptionRow& row : rows) {
    SceneOption option = named_option(row.key, captions);
    option.rgb = row.rgb;
    option.factor = row.factor;
    out.push_back(std::move(option));
  }
  return out;
}

std::vector<SceneOption> named_keys(std::span<const std::string_view> keys, const CaptionTable& captions) {
  std::vector<SceneOption> out;
  for (const std::string_view key : keys) out.push_back(named_option(key, captions));
  return out;
}

}  // namespace

const std::vector<SceneOption>& SCENE_MODE_OPTIONS() {
  static const std::vector<SceneOption> rows = named_keys(SCENE_MODE_KEYS, SCENE_MODE_TEXT());
  return rows;
}

const std::vector<SceneOption>& SCENE_STYLE_OPTIONS(std::string_view mode) {
  // The transparent comparator lets find() take the string_view without building a string.
  static const std::map<std::string, std::vector<SceneOption>, std::less<>> styles = [] {
    std::map<std::string, std::vector<SceneOption>, std::less<>> named;
    // One flat caption map serves all modes, so a style key used under two modes would show the
    // same name in both.
    for (const auto& [scene_mode, keys] : SCENE_STYLE_KEYS)
      named.emplace(std::string(scene_mode), named_keys(keys, SCENE_STYLE_TEXT()));
    return named;
  }();
  // The function returns a reference, so the empty answer needs an object that outlives the call.
  static const std::vector<SceneOption> none;
  const auto found = styles.find(mode);
  return found == styles.end() ? none : found->second;
}

const std::vector<SceneOption>& SCENE_PALETTE_OPTIONS() {
  static const std::vector<SceneOption> rows = named_options(
      {{"sunset", {255, 122, 72}}, {"ocean", {60, 140, 255}}, {"forest", {96, 208, 124}}, {"violet", {182, 108, 255}},
       {"rose", {255, 96, 180}}, {"gold", {255, 196, 96}}, {"ice", {118, 238, 255}}, {"cyber", {46, 152, 255}},
       {"lava", {255, 80, 60}}, {"mint", {130, 255, 200}}, {"dawn", {255, 170, 120}}, {"moon", {145, 160, 255}}},
      SCENE_PALETTE_TEXT());
  return rows;
}

const std::vector<SceneOption>& SCENE_SPEED_OPTIONS() {
  // The factors rise with the row order around the neutral s3 = 1.0. SCENE_GROUP_DEFAULT_PROFILE
  // names these keys, so renaming one here means changing it there too.
  static const std::vector<SceneOption> rows = named_options(
      {{"s1", {}, 0.55}, {"s2", {}, 0.8}, {"s3", {}, 1.0}, {"s4", {}, 1.35}, {"s5", {}, 1.75}}, SCENE_SPEED_TEXT());
  return rows;
}

const std::vector<SceneOption>& SCENE_INTENSITY_OPTIONS() {
  static const std::vector<SceneOption> rows = named_options(
      {{"i1", {}, 0.6}, {"i2", {}, 0.85}, {"i3", {}, 1.0}, {"i4", {}, 1.25}, {"i5", {}, 1.5}}, SCENE_INTENSITY_TEXT());
  return rows;
}

}  // namespace brilvane
