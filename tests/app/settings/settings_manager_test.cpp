#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <limits>
#include <thread>

#include "app/settings/settings_manager.h"
#include "support/german_numeric_locale.h"
#include "support/required_service.h"
#include "support/temp_folder.h"
#include "utils/atomic_file.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;

class SettingsManagerTest : public ::testing::Test {
 protected:
  SettingsManager make_store() {
    return SettingsManager({user_dir(), bundled_dir()}, [this](const std::string& line) { log_.push_back(line); });
  }
  fs::path user_dir() const { return root_ / "Brilvane" / "config"; }
  fs::path bundled_dir() const { return root_ / "app" / "config"; }
  fs::path user_file() const { return user_dir() / SETTINGS_FILE_NAME; }
  fs::path bundled_file() const { return bundled_dir() / SETTINGS_FILE_NAME; }

  std::vector<fs::path> user_dir_entries() const {
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator(user_dir())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // A process that dies after writing a new document, before the rename; false when none ran.
  bool save_killed_before_its_rename() const {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
      StagedFile staged(user_file());
      staged.write("{\r\n  \"language\": ");
      ::_exit(0);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child;
  }

  void expect_load_falls_back_from_user_file_to_shipped_copy_to_empty();

  test::TempFolder root_;
  std::vector<std::string> log_;
};

// The issue a German user met: one bad value cost the whole document there, only itself under C.
constexpr const char* ONE_BAD_NUMBER_AND_A_NAN =
    R"({"openrgb":{"port":6743}, "bad":1.5e999, "brightness":NaN, "ui":{"main_mode":"palette","output_rate_hz":20}})";

void SettingsManagerTest::expect_load_falls_back_from_user_file_to_shipped_copy_to_empty() {
  struct Case {
    const char* name;
    std::optional<std::string> user, bundled;
    Json expected;
  };
  const Case cases[] = {
      {"neither file", std::nullopt, std::nullopt, Json::object()},
      {"shipped copy only", std::nullopt, R"({"language": "en-US"})", {{"language", "en-US"}}},
      {"user file first", R"({"language": "de-DE"})", R"({"language": "en-US"})", {{"language", "de-DE"}}},
      {"user file with mark", "\xEF\xBB\xBF{\"a\": 1}", std::nullopt, {{"a", 1}}},
      {"blank user file", " \r\n ", R"({"language": "en-US"})", Json::object()},
      {"list", "[]", R"({"language": "en-US"})", Json::object()},
      {"null", "null", R"({"language": "en-US"})", Json::object()},
      {"text", R"("settings")", R"({"language": "en-US"})", Json::object()},
      {"broken", R"({"language": )", R"({"language": "en-US"})", Json::object()},
      // One bad value costs only itself: the byte is repaired, the number left out.
      {"not UTF-8 in a text", "{\"a\": \"caf\xE9\", \"openrgb\": {\"port\": 6743}}", std::nullopt,
       {{"a", "caf\xEF\xBF\xBD"}, {"openrgb", {{"port", 6743}}}}},
      {"numbers out of range", R"({"x": 1e999, "openrgb": {"port": 6743}, "y": [1, -1e999, 2e-999]})", std::nullopt,
       {{"openrgb", {{"port", 6743}}}, {"y", {1, nullptr, 0.0}}}},
      {"numbers not finite, numbers as text", R"({"brightness": NaN, "size": [255, Infinity, 7], "gamma": "2.2"})",
       std::nullopt, {{"size", {255, nullptr, 7}}, {"gamma", "2.2"}}},
      {"one bad number and a NaN", ONE_BAD_NUMBER_AND_A_NAN, std::nullopt,
       {{"openrgb", {{"port", 6743}}}, {"ui", {{"main_mode", "palette"}, {"output_rate_hz", 20}}}}},
      {"not UTF-8 outside texts", "{\"a\": 1}\xE9", R"({"language": "en-US"})", Json::object()},
      {"nested too deep", "{\"ui\": " + std::string(22000, '[') + std::string(22000, ']') + "}",
       R"({"language": "en-US"})", Json::object()},
  };
  for (const auto& c : cases) {
    fs::remove_all(root_.path() / "Brilvane");
    fs::remove_all(root_.path() / "app");
    if (c.user) test::write_bytes(user_file(), *c.user);
    if (c.bundled) test::write_bytes(bundled_file(), *c.bundled);
    SettingsManager store = make_store();
    EXPECT_EQ(store.settings(), Json::object()) << c.name;
    EXPECT_EQ(store.load(), c.expected) << c.name;
    EXPECT_EQ(store.settings(), c.expected) << c.name;
    if (c.user) EXPECT_EQ(test::read_bytes(user_file()), *c.user) << c.name << ": a load writes nothing";
    else EXPECT_FALSE(fs::exists(user_file())) << c.name;
  }
}

TEST_F(SettingsManagerTest, LoadFallsBackFromUserFileToShippedCopyToEmpty) {
  expect_load_falls_back_from_user_file_to_shipped_copy_to_empty();
}

TEST_F(SettingsManagerTest, LoadReadsTheSameUnderADecimalCommaLocale) {
  testing::ScopedGermanNumericLocale german;
  BRILVANE_NEEDS_SERVICE(!german.active(), "no German locale can be made here");
  expect_load_falls_back_from_user_file_to_shipped_copy_to_empty();
}

TEST_F(SettingsManagerTest, SavesExactBytes) {
  SettingsManager store = make_store();
  EXPECT_EQ(store.load(), Json::object());

  store.save(Json::object());
  EXPECT_EQ(test::read_bytes(user_file()), "{}");  // folder created, no line break at the end

  Json doc = Json::object();
  doc["language"] = "zh-CN";
  doc["ui"] = {{"output_gamma", 2.8}, {"name", "显示器灯带"}};
  doc["screen_size"] = Json::array({320, 180});
  doc["brightness"] = 1.0;
  store.save(doc);
  EXPECT_EQ(test::read_bytes(user_file()),
            "{\r\n"
            "  \"language\": \"zh-CN\",\r\n"
            "  \"ui\": {\r\n"
            "    \"output_gamma\": 2.8,\r\n"
            "    \"name\": \"显示器灯带\"\r\n"
            "  },\r\n"
            "  \"screen_size\": [\r\n"
            "    320,\r\n"
            "    180\r\n"
            "  ],\r\n"
            "  \"brightness\": 1.0\r\n"
            "}");
  EXPECT_EQ(store.settings(), doc);
  EXPECT_EQ(make_store().load(), doc);  // reads back, order included
  EXPECT_EQ(make_store().load().begin().key(), "language");
}

TEST_F(SettingsManagerTest, SaveDropsByteOrderMarkAndKeepsUnknownKeys) {
  test::write_bytes(user_file(), "\xEF\xBB\xBF{\"unknown\": {\"x\": 1.5, \"y\": [true]}}");
  SettingsManager store = make_store();
  Json doc = store.load();
  doc["language"] = "system";
  store.save(doc);
  EXPECT_EQ(test::read_bytes(user_file()),
            "{\r\n  \"unknown\": {\r\n    \"x\": 1.5,\r\n    \"y\": [\r\n      true\r\n    ]\r\n  },\r\n"
            "  \"language\": \"system\"\r\n}");
}

// Every other reader of the file knows only JSON: a number that is not finite is never written,
// it reads as missing (its default applies), whatever the locale.
TEST_F(SettingsManagerTest, NumbersThatAreNotFiniteAreNeverWritten) {
  testing::ScopedGermanNumericLocale german;
  BRILVANE_NEEDS_SERVICE(!german.active(), "no German locale can be made here");
  SettingsManager store = make_store();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  store.save({{"brightness", nan}, {"gamma", 2.2}, {"size", {320, -inf, 180}}, {"ui", {{"rate", inf}, {"x", 0.5}}}});
  const std::string written = test::read_bytes(user_file());
  EXPECT_EQ(written,
            "{\r\n  \"gamma\": 2.2,\r\n  \"size\": [\r\n    320,\r\n    null,\r\n    180\r\n  ],\r\n"
            "  \"ui\": {\r\n    \"x\": 0.5\r\n  }\r\n}");
  EXPECT_TRUE(nlohmann::json::accept(written)) << "a strict JSON reader takes it";
  EXPECT_EQ(store.settings(), make_store().load()) << "the document kept is the one written";
}

TEST_F(SettingsManagerTest, FailedSaveKeepsDocumentAndFile) {
  SettingsManager store = make_store();
  const Json good = {{"language", "en-US"}};
  store.save(good);

  EXPECT_THROW(store.save(Json::array({1})), std::invalid_argument);
  EXPECT_THROW(store.save(Json{{"bad", "\xC3"}}), nlohmann::json::type_error);
  EXPECT_EQ(store.settings(), good);
  EXPECT_EQ(make_store().load(), good);

  // A file where the folder should be: the folder cannot be created.
  test::TempFolder other;
  test::write_bytes(other / "Brilvane", "not a folder");
  SettingsManager blocked({other / "Brilvane" / "config", bundled_dir()}, [](const std::string&) {});
  EXPECT_THROW(blocked.save(good), fs::filesystem_error);
  EXPECT_EQ(blocked.settings(), Json::object());
}

TEST_F(SettingsManagerTest, CrashDuringSaveLeavesOldDocument) {
  SettingsManager store = make_store();
  const Json old_doc = {{"language", "fr-FR"}};
  store.save(old_doc);

  ASSERT_TRUE(save_killed_before_its_rename());

  SettingsManager next = make_store();
  EXPECT_EQ(next.load(), old_doc);
  EXPECT_EQ(log_, std::vector<std::string>{"[settings] removed 1 temporary file(s) of interrupted saves"});
}

// The user's own bytes are never lost: a document that could not be read, or was read only after
// repairs, is copied aside once, before the first save replaces it.
TEST_F(SettingsManagerTest, UnreadableOrRepairedDocumentIsKeptAsideBeforeFirstSave) {
  const std::string kept_texts[] = {
      R"({"language": "ja-JP", )",                      // unreadable
      "{\"language\": \"caf\xE9\", \"port\": 6743}",          // a byte that is not UTF-8
      R"({"language": "de-DE", "gamma": 1.5e999})",     // a number beyond a double's range
      R"({"language": "de-DE", "size": [255, NaN, 7]})",  // a number that is not finite
  };
  for (const std::string& original : kept_texts) {
    fs::remove_all(root_.path() / "Brilvane");
    log_.clear();
    test::write_bytes(user_file(), original);
    SettingsManager store = make_store();
    store.load();
    EXPECT_EQ(test::read_bytes(user_file()), original);
    EXPECT_EQ(log_.size(), 1u) << original;

    store.save({{"language", "system"}});
    store.save({{"language", "en-US"}});  // only the first save keeps a copy
    const auto entries = user_dir_entries();
    ASSERT_EQ(entries.size(), 2u) << original;
    EXPECT_EQ(entries[0], SETTINGS_FILE_NAME);
    EXPECT_TRUE(entries[1].string().starts_with("default_settings.json.corrupt-")) << entries[1];
    EXPECT_EQ(test::read_bytes(user_dir() / entries[1]), original);
    EXPECT_EQ(log_.size(), 2u) << original;
    EXPECT_NE(log_.back().find(entries[1].string()), std::string::npos);
  }

  // A document read whole has nothing to keep.
  fs::remove_all(root_.path() / "Brilvane");
  test::write_bytes(user_file(), R"({"language": "de-DE", "gamma": "2.2", "tiny": 1e-999})");
  SettingsManager whole = make_store();
  whole.load();
  whole.save({{"language", "system"}});
  EXPECT_EQ(user_dir_entries().size(), 1u);

  // A blank file has nothing worth keeping.
  test::write_bytes(user_file(), "  ");
  SettingsManager blank = make_store();
  blank.load();
  blank.save(Json::object());
  EXPECT_EQ(user_dir_entries().size(), 1u);
}

TEST_F(SettingsManagerTest, StartRemovesOnlyTheTemporaryFilesOfKilledSaves) {
  make_store().save({{"language", "fr-FR"}});
  ASSERT_TRUE(save_killed_before_its_rename());
  ASSERT_TRUE(save_killed_before_its_rename());
  // A save still under way, and files that only look like those of a save.
  StagedFile live(user_file());
  const std::vector<fs::path> lookalikes = {".default_settings.json.tmp-0123456789ABCDEF",
                                            ".default_settings.json.tmp-0123456789abcde",
                                            "default_settings.json.tmp-0123456789abcdef",
                                            ".session_state.json.tmp-0123456789abcdef"};
  for (const auto& name : lookalikes) test::write_bytes(user_dir() / name, "x");
  ASSERT_EQ(user_dir_entries().size(), 1u + 2u + 1u + lookalikes.size());

  log_.clear();
  SettingsManager next = make_store();
  std::vector<fs::path> expected = lookalikes;
  expected.push_back(live.temporary_path().filename());
  expected.push_back(SETTINGS_FILE_NAME);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(user_dir_entries(), expected);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("removed 2 temporary file"), std::string::npos) << log_[0];

  live.write("{}");
  live.commit();
  EXPECT_EQ(next.load(), Json::object());
}

TEST_F(SettingsManagerTest, FailedSaveIsLoggedOncePerFailure) {
  const Json doc = {{"language", "en-US"}};
  test::write_bytes(root_ / "Brilvane", "a file where the config folder belongs");
  SettingsManager store = make_store();
  store.load();
  EXPECT_THROW(store.save(doc), fs::filesystem_error);
  EXPECT_THROW(store.save(doc), fs::filesystem_error);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_TRUE(log_[0].starts_with("[settings] saving " + user_file().string() + " failed: ")) << log_[0];

  fs::remove(root_ / "Brilvane");
  store.save(doc);
  EXPECT_EQ(log_.size(), 1u);
  fs::remove_all(root_ / "Brilvane");
  test::write_bytes(root_ / "Brilvane", "again");
  EXPECT_THROW(store.save(doc), fs::filesystem_error);
  EXPECT_EQ(log_.size(), 2u) << "a new failure after a good save is told again";
}

TEST_F(SettingsManagerTest, FolderInPlaceOfTheFileIsToldOnceAndNothingIsKeptAside) {
  fs::create_directories(user_file() / "inner");
  SettingsManager store = make_store();
  EXPECT_EQ(store.load(), Json::object());
  EXPECT_THROW(store.save({{"language", "en-US"}}), fs::filesystem_error);
  EXPECT_THROW(store.save({{"language", "de-DE"}}), fs::filesystem_error);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("is a folder, not a settings file"), std::string::npos) << log_[0];
  EXPECT_EQ(user_dir_entries(), std::vector<fs::path>{SETTINGS_FILE_NAME}) << "no copy, no temporary file";
  EXPECT_TRUE(fs::is_directory(user_file() / "inner"));
}

TEST_F(SettingsManagerTest, ConcurrentSavesAndReadsSeeWholeDocuments) {
  SettingsManager store = make_store();
  const Json a = {{"who", "a"}, {"pad", std::string(4096, 'a')}};
  const Json b = {{"who", "b"}, {"pad", std::string(8192, 'b')}};
  std::thread writer([&] {
    for (int i = 0; i < 50; ++i) store.save(i % 2 ? a : b);
  });
  for (int i = 0; i < 50; ++i) {
    const Json seen = store.settings();
    EXPECT_TRUE(seen == Json::object() || seen == a || seen == b);
    const Json loaded = make_store().load();
    EXPECT_TRUE(loaded == Json::object() || loaded == a || loaded == b);
  }
  writer.join();
  EXPECT_EQ(store.settings(), a);
}

}  // namespace
}  // namespace brilvane
