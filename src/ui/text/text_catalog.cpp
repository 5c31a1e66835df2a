/*
 * Loads one JSON file per interface language and turns them into the text tables and caption
 * tables that the accessors share. Data flows from read_language_files through build_text_catalog
 * into the static held by text_catalog. The build first checks which files and sections exist,
 * then makes the interface texts, merges the dialog texts into them, and last fills the caption
 * tables. Problems in the data go through language_data_error, so a bad file stops the build
 * instead of yielding a partial catalog.
 */
#include "ui/text/text_catalog.h"

#include <QFile>
#include <algorithm>
#include <stdexcept>

#include "utils/build_info.h"

// A resource compiled into a static library registers itself only when something refers to it.
static void init_text_resources() { Q_INIT_RESOURCE(ui_text); }

namespace brilvane {
namespace {

// The installation texts that are one text per language, by their key in the text tables.
constexpr std::pair<std::string_view, std::string_view> INSTALL_SINGLE_TEXTS[] = {
    {"front_view_note", "install_front_view_note"},
    {"direction_prompt", "install_direction_prompt"},
    {"front_label", "install_front_label"},
};
constexpr size_t INSTALL_HELP_LINES = 3;

// The accepted top-level members. A new section must be added here as well as read in
// build_text_catalog, or a file that uses it is rejected.
constexpr std::string_view FILE_SECTIONS[] = {
    "base", "texts", "audio_settings", "install", "modes", "music_presets", "music_preset_icons", "scene_groups",
    "scene_labels", "scene_modes", "scene_styles", "scene_palettes", "scene_speeds", "scene_intensities",
    "palette_combinations"};
constexpr std::string_view INSTALL_SECTIONS[] = {"front_view_note", "direction_prompt", "front_label", "help", "texts"};

// Being noreturn, it lets callers go on as if the failed check had held. The message reads like
// "language file zh-CN: install.help is not three lines".
[[noreturn]] void language_data_error(std::string_view lang, const std::string& what) {
  throw std::runtime_error("language file " + std::string(lang) + ": " + what);
}

// Every member of `object` is one of `known`, so that a misspelt section is not silently ignored.
template <size_t N>
void check_members(const Json& object, const std::string_view (&known)[N], std::string_view lang, const char* where) {
  for (const auto& [name, value] : object.items())
    if (std::find(std::begin(known), std::end(known), name) == std::end(known))
      language_data_error(lang, std::string(where) + name + " is not a section of a language file");
}

// A section of a language file: an object, or absent (an empty object).
const Json& file_section(const Json& file, std::string_view lang, const char* name) {
  // Static because a reference is returned. Only an absent section counts as empty; one that is
  // present but null fails the object test below.
  static const Json empty = Json::object();
  if (!file.contains(name)) return empty;
  const Json& value = file.at(name);
  if (!value.is_object()) language_data_error(lang, std::string(name) + " is not an object");
  return value;
}

QString json_text(const Json& value, std::string_view lang, const std::string& key) {
  if (!value.is_string()) language_data_error(lang, key + " is not a text");
  return QString::fromStdString(value.get<std::string>());
}

// The texts of a section as key -> text.
CaptionMap section_captions(const Json& file, std::string_view lang, const char* name) {
  // The first argument may also be a nested object: the installation texts are read by passing the
  // "install" section with the name "texts".
  CaptionMap map;
  for (const auto& [key, value] : file_section(file, lang, name).items())
    map[key] = json_text(value, lang, std::string(name) + "." + key);
  return map;
}

// `own` laid over `reference`; a key the reference lacks is an error.
CaptionMap overlay_captions(CaptionMap base, const CaptionMap& own, const CaptionMap& reference, std::string_view lang,
                   const char* name) {
  // The base is taken by value and changed, while the reference only decides which keys are
  // allowed. They differ for a complete language, whose base is empty but whose keys are still
  // checked against English.
  for (const auto& [key, text] : own) {
    if (!reference.contains(key))
      language_data_error(lang, std::string(name) + "." + key + " is not a key of the English file");
    base[key] = text;
  }
  return base;
}

// Every language: the English captions with its own laid over them.
CaptionTable caption_table(const LanguageFiles& files, const char* name) {
  // The lookup is not checked, so the files must include FALLBACK_LANG. English passes through the
  // loop too, where laying it over itself changes nothing.
  const CaptionMap english = section_captions(files.find(FALLBACK_LANG)->second, FALLBACK_LANG, name);
  CaptionTable table;
  for (const auto& [lang, file] : files)
    table[lang] = overlay_captions(english, section_captions(file, lang, name), english, lang, name);
  return table;
}

// Returns an empty string for a complete language. A non-empty result names a language that is
// present and has no base itself, which base_tables relies on.
std::string base_of(const LanguageFiles& files, const std::string& lang) {
  const Json& file = files.find(lang)->second;
  if (!file.contains("base")) return {};
  const Json& base = file.at("base");
  // The type test must come first, because get() throws the JSON library's own error on a value
  // that is not a string.
  if (!base.is_string() || !files.contains(base.get<std::string>()))
    language_data_error(lang, "base is not a language");
  const std::string code = base.get<std::string>();
  // Allowing one level only means two passes are enough to build the tables. A file that names
  // itself as base also fails here.
  if (files.find(code)->second.contains("base")) language_data_error(lang, "base " + code + " has a base of its own");
  return code;
}

// The base scheme: a complete language is its own texts plus the product name as title; any
// other is a copy of its base with its own texts laid over it.
std::map<std::string, TextTable, std::less<>> base_tables(const LanguageFiles& files) {
  const QString title = qtext(APP_NAME);
  CaptionMap english = section_captions(files.find(FALLBACK_LANG)->second, FALLBACK_LANG, "texts");
  // The title joins the reference before any overlay, so a language may carry a "title" of its
  // own. try_emplace keeps a title that the English file already sets.
  english.try_emplace("title", title);
  std::map<std::string, TextTable, std::less<>> tables;
  for (const auto& [lang, file] : files) {
    if (!base_of(files, lang).empty()) continue;
    // A complete language starts from nothing; English serves only to check its keys here.
    CaptionMap own = overlay_captions({}, section_captions(file, lang, "texts"), english, lang, "texts");
    own.try_emplace("title", title);
    tables[lang] = TextTable(std::move(own));
  }
  // A second pass is needed because the map runs in code order, which may put a language before
  // its base. By now each base has its table, so at() finds it.
  for (const auto& [lang, file] : files) {
    const std::string base = base_of(files, lang);
    if (base.empty()) continue;
    const CaptionMap& copied = tables.at(base).entries();
    tables[lang] = TextTable(overlay_captions(copied, section_captions(file, lang, "texts"), english, lang, "texts"));
  }
  return tables;
}

void merge_text(TextTable& table, std::string_view lang, const std::string& key, const QString& text) {
  // A merged key must be new to the table. This also catches a clash between an audio-settings key
  // and an installation key, where the later text would otherwise replace the earlier one.
  if (table.contains(key)) language_data_error(lang, "merged text " + key + " is also an interface text");
  table.set(key, text);
}

// The audio-settings and installation texts, each falling back to English, merged into the tables.
void merge_dialog_texts(const LanguageFiles& files,
                        std::map<std::string, TextTable, std::less<>>& tables) {
  // These texts skip the base scheme: a language that lacks one gets the English text, even when
  // its base language has its own.
  const Json& english_file = files.find(FALLBACK_LANG)->second;
  const CaptionMap english_audio = section_captions(english_file, FALLBACK_LANG, "audio_settings");
  const Json& english_install = file_section(english_file, FALLBACK_LANG, "install");
  const CaptionMap english_install_ui = section_captions(english_install, FALLBACK_LANG, "texts");
  for (const auto& [lang, file] : files) {
    TextTable& table = tables.at(lang);
    const CaptionMap own_audio = section_captions(file, lang, "audio_settings");
    for (const auto& [key, text] : overlay_captions(english_audio, own_audio, english_audio, lang, "audio_settings"))
      merge_text(table, lang, key, text);
    const Json& install = file_section(file, lang, "install");
    for (const auto& [name, key] : INSTALL_SINGLE_TEXTS) {
      // The choice is made for each text, so a file may replace one of them and leave the others
      // in English. The error below is reached only when English lacks the text as well.
      const Json& source = install.contains(name) ? install : english_install;
      if (!source.contains(name)) language_data_error(lang, "install." + std::string(name) + " is missing");
      merge_text(table, lang, std::string(key), json_text(source.at(name), lang, "install." + std::string(name)));
    }
    // The two branches differ in kind, so the result is a temporary copy that the const reference
    // keeps alive. If English has no help either, value() gives null, which fails the array test
    // below.
    const Json& help = install.contains("help") ? install.at("help") : english_install.value("help", Json());
    if (!help.is_array() || help.size() != INSTALL_HELP_LINES)
      language_data_error(lang, "install.help is not three lines");
    // Help is taken as a whole, never mixed line by line with English. Keys count from 1, so
    // help[0] becomes install_help_1.
    for (size_t i = 0; i < INSTALL_HELP_LINES; ++i)
      merge_text(table, lang, "install_help_" + std::to_string(i + 1), json_text(help[i], lang, "install.help"));
    const CaptionMap own_install = section_captions(install, lang, "texts");
    for (const auto& [key, text] :
         overlay_captions(english_install_ui, own_install, english_install_ui, lang, "install.texts"))
      merge_text(table, lang, key, text);
  }
}

}  // namespace

QString caption_or(const CaptionMap& map, std::string_view key, const QString& fallback) {
  // A caption that is present but empty is returned as it is; the fallback covers only a missing
  // key.
  const auto found = map.find(key);
  return found == map.end() ? fallback : found->second;
}

TextCatalog build_text_catalog(const LanguageFiles& files) {
  // Later steps dereference find() and read members without checking, so presence and object type
  // are settled first. The next loop rejects files for codes outside the interface languages.
  for (const auto lang : TABLE_LANGS) {
    const auto found = files.find(lang);
    if (found == files.end() || !found->second.is_object()) language_data_error(lang, "missing or not an object");
  }
  for (const auto& [lang, file] : files) {
    if (!is_table_lang(lang)) language_data_error(lang, "not a language of the interface");
    check_members(file, FILE_SECTIONS, lang, "");
    check_members(file_section(file, lang, "install"), INSTALL_SECTIONS, lang, "install.");
  }

  TextCatalog catalog;
  // The order matters. If the dialog texts were merged before the derived languages copy their
  // base, those copies would already hold the merged keys and merge_text would throw.
  catalog.i18n = base_tables(files);
  merge_dialog_texts(files, catalog.i18n);
  catalog.mode_labels = caption_table(files, "modes");
  catalog.music_preset_text = caption_table(files, "music_presets");
  catalog.scene_group_labels = caption_table(files, "scene_groups");
  catalog.scene_ui_text = caption_table(files, "scene_labels");
  catalog.scene_mode_text = caption_table(files, "scene_modes");
  catalog.scene_style_text = caption_table(files, "scene_styles");
  catalog.scene_palette_text = caption_table(files, "scene_palettes");
  catalog.scene_speed_text = caption_table(files, "scene_speeds");
  catalog.scene_intensity_text = caption_table(files, "scene_intensities");
  for (const auto& [lang, file] : files) {
    // Glyphs are read without laying them over English, so the map holds only what this file
    // itself gives.
    CaptionMap glyphs = section_captions(file, lang, "music_preset_icons");
    if (lang == ROW_NAME_LANG) {
      catalog.row_music_preset_icons = std::move(glyphs);
      catalog.palette_combination_names = section_captions(file, lang, "palette_combinations");
      continue;
    }
    // The mere presence of the section is an error, even when it is empty.
    if (file.contains("palette_combinations"))
      language_data_error(lang, "only the rows' own language names combinations");
    // A language without glyphs gets no entry at all, so readers of this table must expect a
    // missing language.
    if (!glyphs.empty()) {
      catalog.music_preset_icon_text[lang] = std::move(glyphs);
    }
  }
  return catalog;
}

LanguageFiles read_language_files() {
  // Must run before the first open, or the resource paths may not be found. The helper sits
  // outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
  init_text_resources();
  LanguageFiles files;
  for (const auto lang : TABLE_LANGS) {
    QFile file(QStringLiteral(":/brilvane/text/lang/%1.json").arg(qtext(lang)));
    if (!file.open(QIODevice::ReadOnly)) language_data_error(lang, "cannot be read");
    const QByteArray bytes = file.readAll();
    // Turns the JSON library's parse error into the common runtime_error, which adds the language
    // code to the parser's message.
    try {
      files[std::string(lang)] = Json::parse(bytes.begin(), bytes.end());
    } catch (const Json::parse_error& error) {
      language_data_error(lang, error.what());
    }
  }
  return files;
}

const TextCatalog& text_catalog() {
  // Code that runs during this build must not call text_catalog() or an accessor such as I18N(),
  // since re-entering a static's initialisation is undefined. That is why the builders take the
  // files and tables as arguments. If the build throws, the next call starts it again.
  static const TextCatalog catalog = build_text_catalog(read_language_files());
  return catalog;
}

const TextTable& _active_text(std::string_view language, const LocaleSource& locale) {
  // at() throws std::out_of_range if the resolved code has no table.
  return I18N().at(_resolve_lang(language, locale));
}

const TextTable& _settings_text(const Json& settings, const LocaleSource& locale) {
  // Settings that are not an object count as having no language, so they end up at "system" too.
  const Json* value = settings.is_object() ? find_member(settings, "language") : nullptr;
  return _active_text(value && !value->is_null() ? text_of(*value) : std::string("system"), locale);
}

}  // namespace brilvane
