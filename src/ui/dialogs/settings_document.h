#pragma once
// The window's writer of the settings document: copies the window's user-interface state into the
// document it loaded at start-up, in place, before the document is saved whole. Only the keys the
// window owns are set; every other key, section and unknown member keeps its value and its place.
// A key the writer adds goes to the end of its map, in writing order, so an empty document comes
// back with its sections in one fixed order. Whole numbers stay whole numbers; gammas are rounded
// to 2 decimals and the sampling range to 1.
//
// Pure: no file is touched (saving is SettingsSaver's). Any thread; the window calls it on the
// GUI thread.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/dialogs/settings_preferences.h"
#include "utils/json_convert.h"

namespace brilvane {

// Entries of a map keyed by device group, in the window's order.
using GroupTextEntries = std::vector<std::pair<std::string, std::string>>;
using GroupProfileEntries = std::vector<std::pair<std::string, Json>>;

// What the writer reads of the window.
struct SettingsDocumentState {
  SettingsPreferences preferences;  // capture_source: the data of the capture source selector
  std::string machine_id;
  std::string main_mode;
  std::string active_device_group;
  GroupTextEntries group_modes;          // group -> UI mode key
  GroupTextEntries music_presets;        // group -> music preset key
  GroupProfileEntries scene_profiles;    // group -> the profile the window stores for it
  GroupProfileEntries palette_profiles;  // group -> the profile the window stores for it
  std::string music_source = "pc";
  std::optional<int64_t> pc_output_device_idx;  // none: the automatic choice (written as null)
  std::string pc_output_device_name;            // the same choice by name; empty: automatic
  Json audio_capture_settings = Json::object();
  Json music_effect_settings = Json::object();
};

// The section `name` of the document as a map: one that is missing is appended as an empty map,
// one that holds something other than a map is replaced by an empty map in its place.
Json& settings_section(Json& document, const char* name);

// Writes the window's keys into `document`. A section (ui, openrgb, update, capture, hid) that is
// missing, or that holds something other than a map, becomes a new map at its place. A document
// that is not a map is replaced by one. `capture.source_user_selected` keeps the truth value of
// what is stored (false when missing); only the settings dialog sets it.
void write_settings_document(Json& document, const SettingsDocumentState& state);

}  // namespace brilvane
