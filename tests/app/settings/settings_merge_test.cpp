// A save lays what the run changed over what the file holds now: the user's hand edits of keys the
// run left alone survive, the run's own changes win where it made them, and the file keeps its
// order.
#include <gtest/gtest.h>

#include "app/settings/settings_merge.h"

namespace brilvane {
namespace {

// Runs one merge function over a table of JSON texts and compares the serialized result with the
// expected text. Each row gives three states of a settings document: the run's starting point, the
// run's present state and the file's present content. The first two together define what the run
// changed, and the third is what those changes are laid over. The rows are independent, so a new
// rule needs only a new row.
Json parsed(const char* text) { return Json::parse(text); }

TEST(SettingsMerge, TheRunsChangesGoOverWhatTheFileHoldsNow) {
  struct Case {
    const char* name;
    // A key equal here and in after counts as untouched by the run, whatever the file holds for
    // it.
    const char* before;  // the run's document as last loaded or saved
    const char* after;   // the run's document now
    const char* file;    // what the file holds now
    // Member order matters in this text, but spacing does not, since it is parsed and dumped again
    // before the comparison.
    const char* merged;
  };
  // In the removed-section row only main_mode differs between before and after, so ui returns at
  // the end, after hid, with music alone; theme did not change and stays gone. In the array row a
  // goes from [1] to [2] and replaces the file's [1, 1] whole, while the unchanged screen_size
  // keeps the file's [640, 360].
  const Case cases[] = {
      {"nothing changed: the file as it is", R"({"a": 1, "ui": {"m": "screen"}})",
       R"({"a": 1, "ui": {"m": "screen"}})", R"({"x": true, "a": 2, "ui": {"m": "scene"}})",
       R"({"x": true, "a": 2, "ui": {"m": "scene"}})"},
      {"a hand edit of another key stays beside the run's change",
       R"({"language": "en-US", "openrgb": {"host": "wrong", "port": 6742}, "ui": {"main_mode": "screen"}})",
       R"({"language": "en-US", "openrgb": {"host": "wrong", "port": 6742}, "ui": {"main_mode": "music"}})",
       R"({"language": "en-US", "openrgb": {"host": "127.0.0.1", "port": 6742}, "ui": {"main_mode": "screen"}})",
       R"({"language": "en-US", "openrgb": {"host": "127.0.0.1", "port": 6742}, "ui": {"main_mode": "music"}})"},
      {"a key both changed takes the run's value", R"({"ui": {"main_mode": "screen"}})",
       R"({"ui": {"main_mode": "music"}})", R"({"ui": {"main_mode": "scene"}})", R"({"ui": {"main_mode": "music"}})"},
      {"a key the run added is appended, a key it removed is removed",
       R"({"gone": 1, "kept": 2})", R"({"kept": 2, "new": {"k": 3}})", R"({"hand": 0, "gone": 1, "kept": 5})",
       R"({"hand": 0, "kept": 5, "new": {"k": 3}})"},
      {"maps inside a section merge member by member",
       R"({"ui": {"scene_profiles": {"monitor_strip": {"speed": "s3"}, "desk_ambient": {"speed": "s3"}}}})",
       R"({"ui": {"scene_profiles": {"monitor_strip": {"speed": "s5"}, "desk_ambient": {"speed": "s3"}}}})",
       R"({"ui": {"scene_profiles": {"monitor_strip": {"speed": "s3"}, "desk_ambient": {"speed": "s1"}}}})",
       R"({"ui": {"scene_profiles": {"monitor_strip": {"speed": "s5"}, "desk_ambient": {"speed": "s1"}}}})"},
      {"an array is one value", R"({"screen_size": [320, 180], "a": [1]})", R"({"screen_size": [320, 180], "a": [2]})",
       R"({"screen_size": [640, 360], "a": [1, 1]})", R"({"screen_size": [640, 360], "a": [2]})"},
      {"a section the user removed holds only the run's changes in it",
       R"({"ui": {"main_mode": "screen", "theme": "aurora"}, "hid": {"led_gamma": 2.2}})",
       R"({"ui": {"main_mode": "music", "theme": "aurora"}, "hid": {"led_gamma": 2.2}})",
       R"({"hid": {"led_gamma": 2.2}})",
       R"({"hid": {"led_gamma": 2.2}, "ui": {"main_mode": "music"}})"},
      {"a section the user made a text holds only the run's changes in it", R"({"ui": {"a": 1, "b": 2}})",
       R"({"ui": {"a": 1, "b": 3}})", R"({"ui": "reset"})", R"({"ui": {"b": 3}})"},
      {"a value the run made an object, or a text, replaces the file's whole", R"({"v": 1, "w": {"k": 1}})",
       R"({"v": {"k": 2}, "w": "text"})", R"({"v": 7, "w": {"k": 1, "user": 2}})", R"({"v": {"k": 2}, "w": "text"})"},
      {"a key changed where the user removed it comes back", R"({"ui": {"a": 1}})", R"({"ui": {"a": 2}})",
       R"({"ui": {}})", R"({"ui": {"a": 2}})"},
      {"members kept keep the file's order", R"({"a": 1, "b": 1, "c": 1})", R"({"c": 1, "b": 2, "a": 1})",
       R"({"c": 0, "a": 0, "b": 0})", R"({"c": 0, "a": 0, "b": 2})"},
  };
  for (const Case& c : cases) {
    // All three arguments have the same type, so a swapped pair would still compile. The order is
    // before, after, file.
    const Json merged = merge_run_changes(parsed(c.before), parsed(c.after), parsed(c.file));
    // A failed expectation does not end the loop, so one run reports every failing row by its
    // name.
    EXPECT_EQ(merged.dump(), parsed(c.merged).dump()) << c.name;  // order included
  }
}

}  // namespace
}  // namespace brilvane
