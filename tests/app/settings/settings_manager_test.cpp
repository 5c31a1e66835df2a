#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <limits>
#include <optional>
#include <thread>

#include "app/settings/settings_manager.h"
#include "platform/owned_files.h"
#include "support/german_numeric_locale.h"
#include "support/open_hook.h"
#include "support/owner_change_hook.h"
#include "support/required_service.h"
#include "support/temp_folder.h"
#include "support/unprivileged_run.h"
#include "utils/atomic_file.h"
#include "utils/json_text.h"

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

  // What the user's folder holds beside the settings file.
  std::vector<fs::path> kept_files() const {
    std::vector<fs::path> kept;
    for (const fs::path& name : user_dir_entries()) {
      if (name != SETTINGS_FILE_NAME) kept.push_back(user_dir() / name);
    }
    return kept;
  }
  std::string log_text() const {
    std::string text;
    for (const std::string& line : log_) text += line + "\n";
    return text;
  }
  // Gives the test's folder and everything in it to `user`, as a HOME that `sudo -E` left.
  void give_everything_to(const test::UnprivilegedUser& user) const {
    for (const auto& entry : fs::recursive_directory_iterator(root_.path())) {
      ASSERT_EQ(::lchown(entry.path().c_str(), user.uid, user.gid), 0) << entry.path();
    }
    ASSERT_EQ(::chown(root_.path().c_str(), user.uid, user.gid), 0);
  }

  test::TempFolder root_;
  std::vector<std::string> log_;
};

// The issue a German user met: one bad value cost the whole document there, only itself under C.
constexpr const char* ONE_BAD_NUMBER_AND_A_NAN =
    R"({"openrgb":{"port":6743}, "bad":1.5e999, "brightness":NaN, "ui":{"main_mode":"palette","output_rate_hz":20}})";

// Documents in which one value cost the whole document once; each costs only itself now.
const std::string HUGE_EXPONENT = R"({"openrgb": {"port": 6743}, "x": 11e9223372036854775807, "mode": "music"})";
const std::string NUL_IN_A_TEXT = std::string(R"({"openrgb": {"port": 6743}, "my_key": "keep-)") + '\0' + "-me\"}";
const std::string WINDOWS_PATH =
    R"({"openrgb": {"port": 6743, "executable_path": "C:\Users\x\OpenRGB.exe"}, "ui": {"output_rate_hz": 20}})";
const std::string NUL_BETWEEN_MEMBERS =
    std::string(R"({"openrgb": {"port": 6743},)") + '\0' + R"( "ui": {"output_rate_hz": 20}})";
const std::string BYTES_AFTER_A_NUL = std::string(R"({"openrgb": {"port": 6743}})") + '\0' + R"({"ui": NaN})";
std::string nested_too_deep_under(const std::string& key) {
  return R"({"openrgb": {"port": 6743}, ")" + key + "\": " + std::string(22000, '[') + std::string(22000, ']') + "}";
}
// What is kept of those arrays under a top-level key: as many as fit inside the document's own
// object, the innermost holding null where the arrays too deep stood.
Json deepest_kept_arrays() {
  Json value = Json::array({nullptr});
  for (int arrays = 1; arrays < JSON_MAX_DEPTH - 1; ++arrays) value = Json::array({value});
  return value;
}
// One huge unknown text: far past any settings file.
std::string too_large_document() {
  return R"({"openrgb": {"port": 6743}, "blob": ")" + std::string(SETTINGS_MAX_BYTES, 'x') + "\"}";
}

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
      // A user file that gives nothing starts from the shipped copy, as a first start does.
      {"blank user file", " \r\n ", R"({"language": "en-US"})", {{"language", "en-US"}}},
      {"list", "[]", R"({"language": "en-US"})", {{"language", "en-US"}}},
      {"null", "null", R"({"language": "en-US"})", {{"language", "en-US"}}},
      {"text", R"("settings")", R"({"language": "en-US"})", {{"language", "en-US"}}},
      {"broken", R"({"language": )", R"({"language": "en-US"})", {{"language", "en-US"}}},
      {"too large", too_large_document(), R"({"language": "en-US"})", {{"language", "en-US"}}},
      {"broken, no shipped copy", R"({"language": )", std::nullopt, Json::object()},
      // One bad value costs only itself: the byte is repaired, the number left out.
      {"not UTF-8 in a text", "{\"a\": \"caf\xE9\", \"openrgb\": {\"port\": 6743}}", std::nullopt,
       {{"a", "caf\xEF\xBF\xBD"}, {"openrgb", {{"port", 6743}}}}},
      {"numbers out of range", R"({"x": 1e999, "openrgb": {"port": 6743}, "y": [1, -1e999, 2e-999]})", std::nullopt,
       {{"openrgb", {{"port", 6743}}}, {"y", {1, nullptr, 0.0}}}},
      {"numbers not finite, numbers as text", R"({"brightness": NaN, "size": [255, Infinity, 7], "gamma": "2.2"})",
       std::nullopt, {{"size", {255, nullptr, 7}}, {"gamma", "2.2"}}},
      {"one bad number and a NaN", ONE_BAD_NUMBER_AND_A_NAN, std::nullopt,
       {{"openrgb", {{"port", 6743}}}, {"ui", {{"main_mode", "palette"}, {"output_rate_hz", 20}}}}},
      {"huge exponent", HUGE_EXPONENT, std::nullopt, {{"openrgb", {{"port", 6743}}}, {"mode", "music"}}},
      {"NUL in a text", NUL_IN_A_TEXT, std::nullopt,
       {{"openrgb", {{"port", 6743}}}, {"my_key", "keep-\xEF\xBF\xBD-me"}}},
      {"a hand-typed Windows path", WINDOWS_PATH, std::nullopt,
       {{"openrgb", {{"port", 6743}, {"executable_path", "C:\\Users\\x\\OpenRGB.exe"}}}, {"ui", {{"output_rate_hz", 20}}}}},
      {"NUL between members", NUL_BETWEEN_MEMBERS, std::nullopt,
       {{"openrgb", {{"port", 6743}}}, {"ui", {{"output_rate_hz", 20}}}}},
      {"bytes after a NUL", BYTES_AFTER_A_NUL, std::nullopt, {{"openrgb", {{"port", 6743}}}}},
      {"nested too deep", nested_too_deep_under("unknown"), R"({"language": "en-US"})",
       {{"openrgb", {{"port", 6743}}}, {"unknown", deepest_kept_arrays()}}},
      {"not UTF-8 outside texts", "{\"a\": 1}\xE9", R"({"language": "en-US"})", {{"language", "en-US"}}},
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
      HUGE_EXPONENT,                                      // an exponent near 2^63
      NUL_IN_A_TEXT,                                      // a NUL byte inside a text
      WINDOWS_PATH,                                       // backslashes that start no escape
      NUL_BETWEEN_MEMBERS,                                // a NUL byte between members
      BYTES_AFTER_A_NUL,                                  // bytes after a NUL that ends the document
      nested_too_deep_under("unknown"),                   // a value nested too deep
      too_large_document(),                               // far too large to be settings
  };
  for (const std::string& original : kept_texts) {
    fs::remove_all(root_.path() / "Brilvane");
    log_.clear();
    test::write_bytes(user_file(), original);
    SettingsManager store = make_store();
    store.load();
    EXPECT_EQ(test::read_bytes(user_file()), original);
    EXPECT_EQ(log_.size(), 1u) << original.substr(0, 80);

    store.save({{"language", "system"}});
    store.save({{"language", "en-US"}});  // only the first save keeps a copy
    const auto entries = user_dir_entries();
    ASSERT_EQ(entries.size(), 2u) << original.substr(0, 80);
    EXPECT_EQ(entries[0], SETTINGS_FILE_NAME);
    EXPECT_TRUE(entries[1].string().starts_with("default_settings.json.corrupt-")) << entries[1];
    EXPECT_TRUE(test::read_bytes(user_dir() / entries[1]) == original) << "the user's bytes, kept whole";
    EXPECT_EQ(log_.size(), 2u) << original.substr(0, 80);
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

// Documents past the read bound once read back as nothing: the settings were lost at the next start.
std::string numbers_document(size_t count) {
  std::string text = R"({"openrgb":{"port":6743},"numbers":[)";
  for (size_t i = 0; i < count; ++i) text += i ? ",0" : "0";
  return text + "]}";
}
Json text_document_of_size(size_t bytes) {
  const size_t overhead = dump_json_text(Json{{"blob", ""}}, "\r\n").size();
  return {{"blob", std::string(bytes - overhead, 'x')}};
}

// What the program writes it reads back whole at the next start. A document that would pass the
// bound the reading keeps (1.2 MB of numbers, indented, passes it) is refused and told, and the
// file on disk stays as it is: the user's own bytes.
TEST_F(SettingsManagerTest, ASaveThatWouldPassTheReadBoundIsRefusedAndTheFileStays) {
  const struct {
    const char* name;
    std::string user;
    bool repaired;
  } cases[] = {{"600,000 numbers", numbers_document(600000), false},
               {"600,000 numbers and a bad one", numbers_document(600000).insert(1, R"("bad": NaN, )"), true}};
  for (const auto& c : cases) {
    fs::remove_all(root_.path() / "Brilvane");
    log_.clear();
    test::write_bytes(user_file(), c.user);
    ASSERT_LT(c.user.size(), SETTINGS_MAX_BYTES) << c.name;
    SettingsManager store = make_store();
    const Json loaded = store.load();
    ASSERT_EQ(loaded["numbers"].size(), 600000u) << c.name;
    try {
      store.save(loaded);
      ADD_FAILURE() << c.name << ": saved";
    } catch (const std::runtime_error& refused) {
      EXPECT_NE(std::string(refused.what()).find("MiB a settings file may hold: not saved"), std::string::npos)
          << refused.what();
    }
    EXPECT_TRUE(test::read_bytes(user_file()) == c.user) << c.name << ": the file stays as it was";
    EXPECT_TRUE(kept_files().empty()) << c.name << ": nothing kept aside for a save not made";
    EXPECT_EQ(store.settings(), loaded) << c.name;
    EXPECT_EQ(make_store().load(), loaded) << c.name << ": the next start reads it whole";

    // A save that fits is made, and a file read only after repairs is kept aside first, as read.
    store.save({{"language", "de-DE"}});
    EXPECT_EQ(make_store().load(), Json({{"language", "de-DE"}})) << c.name;
    const auto kept = kept_files();
    EXPECT_EQ(kept.size(), c.repaired ? 1u : 0u) << c.name;
    for (const fs::path& file : kept) EXPECT_TRUE(test::read_bytes(file) == c.user) << c.name;
  }

  // At the bound itself: saved, and read back whole; one byte more is refused.
  fs::remove_all(root_.path() / "Brilvane");
  log_.clear();
  SettingsManager store = make_store();
  const Json largest = text_document_of_size(SETTINGS_MAX_BYTES);
  store.save(largest);
  EXPECT_EQ(fs::file_size(user_file()), SETTINGS_MAX_BYTES);
  EXPECT_EQ(make_store().load(), largest);
  EXPECT_THROW(store.save(text_document_of_size(SETTINGS_MAX_BYTES + 1)), std::runtime_error);
  EXPECT_EQ(make_store().load(), largest);
  EXPECT_TRUE(log_.empty()) << log_text();
}

// A settings file its user cannot read (mode 000, or left owned by root with mode 0600 by a run
// under sudo) cannot be copied aside: it is moved aside, whole, and every save of the session is
// made. Run as a user whom the file's mode binds.
TEST_F(SettingsManagerTest, AnUnreadableFileIsMovedAsideAndNeverFailsASave) {
  const test::UnprivilegedUser user = test::unprivileged_user();
  const std::string original = R"({"openrgb": {"port": 6743}, "language": "ja-JP"})";
  const struct {
    const char* name;
    uid_t owner;
    mode_t mode;
  } cases[] = {{"mode 000", user.uid, 0000}, {"root's, mode 0600", 0, 0600}};
  for (const auto& c : cases) {
    if (c.owner == 0 && ::geteuid() != 0) continue;  // only root leaves a file of root's
    fs::remove_all(root_.path() / "Brilvane");
    fs::remove_all(root_.path() / "app");
    test::write_bytes(bundled_file(), R"({"language": "en-US"})");
    test::write_bytes(user_file(), original);
    for (const auto& entry : fs::recursive_directory_iterator(root_.path())) {
      ASSERT_EQ(::lchown(entry.path().c_str(), user.uid, user.gid), 0);
    }
    ASSERT_EQ(::chown(root_.path().c_str(), user.uid, user.gid), 0);
    ASSERT_EQ(::chown(user_file().c_str(), c.owner, c.owner == 0 ? 0 : user.gid), 0);
    ASSERT_EQ(::chmod(user_file().c_str(), c.mode), 0);

    const auto told = test::run_unprivileged([&] {
      SettingsManager store = make_store();
      std::string text = "loaded " + store.load().dump() + "\n";
      store.save({{"language", "system"}});
      store.save({{"language", "en-US"}, {"openrgb", {{"port", 6743}}}});
      text += "reloaded " + make_store().load().dump() + "\n";
      return text + log_text();
    });
    ASSERT_TRUE(told) << c.name;
    const std::vector<fs::path> kept = kept_files();
    ASSERT_EQ(kept.size(), 1u) << c.name << ":\n" << *told;
    const std::string kept_line = "[settings] kept the settings file as it was read as " + kept[0].string();
    EXPECT_EQ(*told, "loaded {\"language\":\"en-US\"}\n"
                     "reloaded {\"language\":\"en-US\",\"openrgb\":{\"port\":6743}}\n"
                     "[settings] " + user_file().string() + " is unreadable or not a JSON object; starting from "
                     "the default settings, the file is kept aside before the next save\n" +
                     kept_line + "\n")
        << c.name;
    EXPECT_TRUE(kept[0].filename().string().starts_with("default_settings.json.corrupt-")) << kept[0];
    struct stat aside {};
    ASSERT_EQ(::stat(kept[0].c_str(), &aside), 0);
    EXPECT_EQ(aside.st_uid, c.owner) << c.name << ": the file itself, moved";
    EXPECT_EQ(aside.st_mode & 07777, c.mode) << c.name;
    ::chmod(kept[0].c_str(), 0600);  // readable to the test, whoever runs it
    EXPECT_TRUE(test::read_bytes(kept[0]) == original) << c.name << ": the user's bytes";
    struct stat saved {};
    ASSERT_EQ(::stat(user_file().c_str(), &saved), 0);
    EXPECT_EQ(saved.st_uid, user.uid) << c.name;
    EXPECT_EQ(saved.st_mode & 07777, 0600u) << c.name << ": no permission the old file did not give";
  }
}

// A run as root (the program started under sudo) keeps the user's file the user's: it stays theirs
// with its mode, and the copy kept aside of a file read only after repairs is theirs too.
TEST_F(SettingsManagerTest, ARunAsRootLeavesTheUsersFilesTheirs) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  const std::string original = R"({"openrgb": {"port": 6743}, "gamma": NaN})";
  test::write_bytes(user_file(), original);
  ASSERT_EQ(::chown(user_file().c_str(), 4321, 4321), 0);
  ASSERT_EQ(::chmod(user_file().c_str(), 0600), 0);
  SettingsManager store = make_store();
  store.save(store.load());
  const auto kept = kept_files();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(test::read_bytes(kept[0]) == original);
  for (const fs::path& file : {user_file(), kept[0]}) {
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u) << file;
    EXPECT_EQ(info.st_gid, 4321u) << file;
    EXPECT_EQ(info.st_mode & 07777, 0600u) << file;
  }
  EXPECT_EQ(make_store().load(), Json({{"openrgb", {{"port", 6743}}}}));
}

// A run as root on a folder its user owns: that user may rename anything in it at any moment, a
// link to a file of root's over the copy kept aside included, just as the copy is given to them.
// The copy is given through its own descriptor, so root's file stays root's.
TEST_F(SettingsManagerTest, ALinkSwappedInForTheKeptCopyAsItIsGivenAwayHandsOverNothingOfRoots) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives files away";
  const test::UnprivilegedUser user = test::unprivileged_user();
  test::write_bytes(user_file(), R"({"openrgb": {"port": 6743}, "gamma": NaN})");
  for (const auto& entry : fs::recursive_directory_iterator(root_.path())) {
    ASSERT_EQ(::lchown(entry.path().c_str(), user.uid, user.gid), 0);
  }
  ASSERT_EQ(::chown(root_.path().c_str(), user.uid, user.gid), 0);
  test::TempFolder roots;
  const fs::path secret = roots / "secret";
  test::write_bytes(secret, "root's");
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);

  SettingsManager store = make_store();
  store.load();
  int swaps = 0;
  {
    const test::OwnerChangeHook swap_in_a_link([&](const fs::path& changed) {
      if (!changed.filename().string().starts_with("default_settings.json.corrupt-")) return;
      fs::create_symlink(secret, changed.parent_path() / "link");
      fs::rename(changed.parent_path() / "link", changed);
      ++swaps;
    });
    store.save({{"language", "de-DE"}});
  }
  EXPECT_EQ(swaps, 1) << "the copy is given to its user once";
  struct stat info {};
  ASSERT_EQ(::stat(secret.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u);
  EXPECT_EQ(info.st_gid, 0u);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(test::read_bytes(secret), "root's");
  EXPECT_EQ(make_store().load(), Json({{"language", "de-DE"}}));
}

// While it lives, no file of this process may grow (as on a full disk: a write fails with EFBIG
// instead of ending the process).
class FullDisk {
 public:
  FullDisk() {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    const rlimit none{0, before_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &none);
    signal_before_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~FullDisk() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, signal_before_);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  rlimit before_{};
  void (*signal_before_)(int) = SIG_DFL;
};

// A run as root on a folder its user owns: the copy kept aside cannot be written (the disk is
// full), and as it is made the user renames the config folder away and puts a link to a folder of
// root's in its place. The file is moved aside in the folder the save reached, never by its path
// through the link: root's file of the same name keeps its name and bytes.
TEST_F(SettingsManagerTest, TheMoveAsideStaysInTheFolderTheSaveReachedWhateverTheUserSwapsIn) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a run as root judges links";
  const std::string original = R"({"openrgb": {"port": 6743}, "gamma": NaN})";
  test::write_bytes(user_file(), original);
  give_everything_to(test::unprivileged_user());
  test::TempFolder roots;  // root's alone
  const fs::path roots_file = roots / "config" / SETTINGS_FILE_NAME;
  test::write_bytes(roots_file, "root's settings");
  const fs::path held = root_ / "Brilvane-held";

  SettingsManager store = make_store();
  store.load();  // read after a repair: kept aside at the save
  log_.clear();
  std::optional<std::string> swapped;
  std::optional<FullDisk> full_disk;
  {
    const test::OwnerChangeHook as_the_copy_is_made([&](const fs::path& changed) {
      if (swapped || !changed.filename().string().starts_with("default_settings.json.corrupt-")) return;
      swapped = test::run_unprivileged([&] {
        fs::rename(root_ / "Brilvane", held);
        fs::create_symlink(roots.path(), root_ / "Brilvane");
        return std::string("swapped");
      });
      full_disk.emplace();
    });
    store.save({{"language", "de-DE"}});
  }
  full_disk.reset();
  ASSERT_EQ(swapped, "swapped") << "the user swapped the folder as the copy was made";

  EXPECT_EQ(test::read_bytes(roots_file), "root's settings");
  std::vector<std::string> roots_names;
  for (const auto& entry : fs::directory_iterator(roots_file.parent_path())) roots_names.push_back(entry.path().filename());
  EXPECT_EQ(roots_names, std::vector<std::string>{SETTINGS_FILE_NAME}) << "nothing renamed or made in root's folder";
  std::vector<fs::path> moved;
  for (const auto& entry : fs::directory_iterator(held / "config"))
    if (entry.path().filename().string().starts_with("default_settings.json.corrupt-")) moved.push_back(entry.path());
  ASSERT_EQ(moved.size(), 1u) << log_text();
  EXPECT_TRUE(test::read_bytes(moved[0]) == original) << "the user's file, moved whole";
  EXPECT_NE(test::read_bytes(held / "config" / SETTINGS_FILE_NAME).find("de-DE"), std::string::npos)
      << "saved in the folder reached";
  ASSERT_EQ(log_.size(), 1u) << log_text();
  EXPECT_TRUE(log_[0].starts_with("[settings] kept the settings file as it was read as ")) << log_[0];
}

// A run as root on a folder its user owns, the settings file reached through the user's link to
// the user's own file: as the copy kept aside opens it, the user renames a file of root's left in
// that folder over it. The copy refuses root's file, and it is not moved aside in the user's file's
// place either: the log tells that the file could not be kept aside.
TEST_F(SettingsManagerTest, AFileOfRootsSwappedInAsTheCopyOpensIsNeitherCopiedNorMovedAside) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a run as root judges links";
  const fs::path users_file = user_dir() / "real_settings.json";
  test::write_bytes(users_file, R"({"openrgb": {"port": 6743}, "gamma": NaN})");
  fs::create_directories(user_dir());
  fs::create_symlink(users_file.filename(), user_file());
  give_everything_to(test::unprivileged_user());
  const fs::path left_by_root = user_dir() / "left_by_root";
  test::write_bytes(left_by_root, "root's");
  ASSERT_EQ(::chmod(left_by_root.c_str(), 0600), 0);

  SettingsManager store = make_store();
  ASSERT_EQ(store.load(), Json({{"openrgb", {{"port", 6743}}}})) << "read through the user's own link";
  log_.clear();
  std::optional<std::string> swapped;
  int reads = 0;
  {
    // The save reads the file first, to keep what the user changed in it; the copy's open is the next.
    const test::OpenHook as_the_copy_opens([&](const fs::path& opened, int flags) {
      if (swapped || opened.filename() != users_file.filename() || (flags & O_ACCMODE) != O_RDONLY) return;
      if (++reads < 2) return;
      swapped = test::run_unprivileged([&] {
        fs::rename(left_by_root, users_file);
        return std::string("swapped");
      });
    });
    store.save({{"language", "de-DE"}});
  }
  ASSERT_EQ(swapped, "swapped") << "the user swapped the file as the copy opened it";

  for (const fs::path& name : user_dir_entries())
    EXPECT_FALSE(name.string().find(".corrupt-") != std::string::npos) << name << " kept aside: " << log_text();
  ASSERT_EQ(log_.size(), 1u) << log_text();
  EXPECT_TRUE(log_[0].starts_with("[settings] " + user_file().string() + " cannot be kept aside: cannot copy it ("))
      << log_[0];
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

// A failed save is told by the one who asked for it (the window's saver logs and shows it): the
// store adds no second line for the same failure.
TEST_F(SettingsManagerTest, AFailedSaveIsLeftToItsCallerToTell) {
  test::write_bytes(root_ / "Brilvane", "a file where the config folder belongs");
  SettingsManager store = make_store();
  store.load();
  EXPECT_THROW(store.save({{"language", "en-US"}}), fs::filesystem_error);
  EXPECT_TRUE(log_.empty()) << log_[0];
}

// Whatever stands in the file's place that is no file: the window starts as at a first start, is
// told so once however often the document is loaded, and nothing of it is written, kept or moved.
TEST_F(SettingsManagerTest, AFolderOrADeviceInPlaceOfTheFileIsToldOnceAndLeftAlone) {
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* told;
  };
  const Case cases[] = {
      {"a folder", [&] { fs::create_directories(user_file() / "inner"); }, "is a folder, not a settings file"},
      {"a loop of links",
       [&] {
         fs::create_directories(user_dir());
         fs::create_symlink(SETTINGS_FILE_NAME, user_file());
       },
       "cannot be reached (Too many levels of symbolic links)"},
      {"a link to a device",
       [&] {
         fs::create_directories(user_dir());
         fs::create_symlink("/dev/zero", user_file());
       },
       "is not a regular file"},
  };
  for (const Case& c : cases) {
    fs::remove_all(root_.path() / "Brilvane");
    fs::remove_all(root_.path() / "app");
    log_.clear();
    c.make();
    test::write_bytes(bundled_file(), R"({"ui": {"output_rate_hz": 30}})");
    SettingsManager store = make_store();
    EXPECT_EQ(store.load(), Json({{"ui", {{"output_rate_hz", 30}}}})) << c.name << ": the shipped copy";
    EXPECT_EQ(store.load(), store.settings()) << c.name;
    EXPECT_THROW(store.save({{"language", "en-US"}}), fs::filesystem_error) << c.name;
    EXPECT_THROW(store.save({{"language", "de-DE"}}), fs::filesystem_error) << c.name;
    ASSERT_EQ(log_.size(), 1u) << c.name;
    EXPECT_NE(log_[0].find(c.told), std::string::npos) << log_[0];
    EXPECT_NE(log_[0].find("starting from the default settings"), std::string::npos) << log_[0];
    EXPECT_EQ(log_[0].find("kept aside"), std::string::npos) << "nothing of it can be kept: " << log_[0];
    EXPECT_EQ(user_dir_entries(), std::vector<fs::path>{SETTINGS_FILE_NAME})
        << c.name << ": no copy, no temporary file";
  }
  EXPECT_TRUE(fs::is_symlink(user_file()) && fs::read_symlink(user_file()) == "/dev/zero") << "the link stays";
}

// Dotfiles kept elsewhere: the settings file is a link, and every save writes the file it points
// to, with the mode the user gave it, and leaves the link in place. A link to nothing yet is a
// first start whose save creates the file there.
TEST_F(SettingsManagerTest, ALinkedSettingsFileIsWrittenThroughAndStaysALink) {
  const fs::path dotfiles = root_ / "dotfiles" / "brilvane.json";
  test::write_bytes(dotfiles, R"({"openrgb": {"port": 6743}})");
  ::chmod(dotfiles.c_str(), 0600);
  fs::create_directories(user_dir());
  fs::create_symlink("../../dotfiles/brilvane.json", user_file());
  SettingsManager store = make_store();
  Json document = store.load();
  EXPECT_EQ(document, Json({{"openrgb", {{"port", 6743}}}}));
  document["language"] = "de-DE";
  store.save(document);
  EXPECT_TRUE(fs::is_symlink(user_file()));
  EXPECT_EQ(make_store().load(), document);
  struct stat info {};
  ASSERT_EQ(::stat(dotfiles.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(user_dir_entries(), std::vector<fs::path>{SETTINGS_FILE_NAME});

  fs::remove(dotfiles);
  test::write_bytes(bundled_file(), R"({"language": "en-US"})");
  SettingsManager first = make_store();
  EXPECT_EQ(first.load(), Json({{"language", "en-US"}})) << "a link to nothing reads the shipped copy";
  first.save({{"language", "fr-FR"}});
  EXPECT_TRUE(fs::is_symlink(user_file()));
  EXPECT_EQ(Json::parse(test::read_bytes(dotfiles)), Json({{"language", "fr-FR"}}));
  EXPECT_TRUE(log_.empty()) << log_[0];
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


// The user edits the file by hand while the program runs, as an editor saves it (a new file renamed
// over the old) or rewritten in place. Each save keeps the edit beside the run's own change, also
// when the run's document still holds the key's older value; a key both changed takes the run's
// value, and one the user changes after the run's change takes the user's.
TEST_F(SettingsManagerTest, AHandEditMadeWhileTheProgramRunsIsKeptByEverySave) {
  const struct {
    const char* name;
    std::function<void(const fs::path&, const Json&)> write;
  } ways[] = {
      {"an editor's save",
       [](const fs::path& file, const Json& document) {
         const fs::path written = file.parent_path() / ".default_settings.json.editing";
         test::write_bytes(written, document.dump(2));
         fs::rename(written, file);
       }},
      {"a rewrite in place",
       [](const fs::path& file, const Json& document) { test::write_bytes(file, document.dump()); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    fs::remove_all(root_.path() / "Brilvane");
    test::write_bytes(user_file(), R"({"language": "en-US", "openrgb": {"host": "no-such-host.invalid", "port": 6742},
                                       "ui": {"main_mode": "screen", "background_theme": "aurora"}})");
    SettingsManager store = make_store();
    Json run = store.load();
    Json edited = run;
    edited["openrgb"]["host"] = "127.0.0.1";
    edited["ui"]["main_mode"] = "scene";
    edited["note"] = "by hand";
    way.write(user_file(), edited);

    run["ui"]["main_mode"] = "music";
    Json expected = edited;
    expected["ui"]["main_mode"] = "music";
    EXPECT_EQ(store.save(run), expected);
    EXPECT_EQ(make_store().load(), expected);
    EXPECT_EQ(store.settings(), expected);

    // The run's document still names the old host: its next change is all its next save writes.
    run["language"] = "de-DE";
    expected["language"] = "de-DE";
    store.save(run);
    EXPECT_EQ(make_store().load(), expected);

    // Changed by hand after the run changed it: the user's value is the newer one.
    edited = expected;
    edited["ui"]["main_mode"] = "palette";
    way.write(user_file(), edited);
    run["ui"]["background_theme"] = "sunset";
    expected = edited;
    expected["ui"]["background_theme"] = "sunset";
    store.save(run);
    EXPECT_EQ(make_store().load(), expected);
    EXPECT_TRUE(kept_files().empty()) << log_text();
  }
}

// A save that finds the file in the middle of being written (half of it there, or emptied first by
// a rewrite in place) reads it again until it is whole, and merges with that: nothing is kept
// aside, nothing of the user's is lost.
TEST_F(SettingsManagerTest, AFileCaughtInTheMiddleOfBeingWrittenIsReadAgainOnceWhole) {
  const struct {
    const char* name;
    std::string meanwhile;
  } cases[] = {
      {"half written", R"({"language": "fr-FR", "ui": {"main_mo)"},
      {"emptied first", ""},
  };
  const Json whole = {{"language", "fr-FR"}, {"ui", {{"main_mode", "screen"}}}, {"note", "whole"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_.path() / "Brilvane");
    test::write_bytes(user_file(), R"({"language": "en-US", "ui": {"main_mode": "screen"}})");
    SettingsManager store = make_store();
    Json run = store.load();
    run["ui"]["main_mode"] = "music";
    test::write_bytes(user_file(), c.meanwhile);
    // The writing ends as the file is opened to be read a second time.
    int reads = 0;
    {
      const test::OpenHook finishing([&](const fs::path& opened, int flags) {
        if (opened == user_file() && (flags & O_ACCMODE) == O_RDONLY && ++reads == 2)
          test::write_bytes(user_file(), whole.dump());
      });
      store.save(run);
    }
    ASSERT_GE(reads, 2) << "read once only";
    Json expected = whole;
    expected["ui"]["main_mode"] = "music";
    EXPECT_EQ(make_store().load(), expected);
    EXPECT_TRUE(kept_files().empty()) << log_text();
  }
}

// A half-written file that stays so (the editor died, or the user saved a typo): the save keeps
// its bytes aside whole and writes the run's change over what the file last held whole (a hand
// edit read back since included). Nothing of either side is lost.
TEST_F(SettingsManagerTest, AHalfWrittenFileThatStaysSoLosesNothingOfEitherSide) {
  test::write_bytes(user_file(), R"({"language": "en-US", "openrgb": {"host": "wrong", "port": 6742}})");
  SettingsManager store = make_store();
  Json run = store.load();
  test::write_bytes(user_file(), R"({"language": "en-US", "openrgb": {"host": "127.0.0.1", "port": 6742}})");
  ASSERT_EQ(store.reread(), Json({{"language", "en-US"}, {"openrgb", {{"host", "127.0.0.1"}, {"port", 6742}}}}));
  const std::string half = R"({"language": "de-DE", "openrgb": {"host": "127.0.)";
  test::write_bytes(user_file(), half);
  EXPECT_EQ(store.reread(), std::nullopt) << "a file that gives nothing is not taken in";

  run["ui"] = {{"main_mode", "music"}};
  const Json expected = {{"language", "en-US"}, {"openrgb", {{"host", "127.0.0.1"}, {"port", 6742}}},
                         {"ui", {{"main_mode", "music"}}}};
  EXPECT_EQ(store.save(run), expected);
  EXPECT_EQ(make_store().load(), expected);
  const std::vector<fs::path> kept = kept_files();
  ASSERT_EQ(kept.size(), 1u) << log_text();
  EXPECT_TRUE(kept[0].filename().string().starts_with("default_settings.json.corrupt-")) << kept[0];
  EXPECT_TRUE(test::read_bytes(kept[0]) == half) << "the user's bytes, kept whole";
  ASSERT_EQ(log_.size(), 1u) << log_text();
  EXPECT_EQ(log_[0], "[settings] kept the settings file as it was read as " + kept[0].string());
}

// The user's editor renames its file over the settings while a save writes its own: the save
// merges with the new file before its rename, so the edit is not written over.
TEST_F(SettingsManagerTest, AFileReplacedWhileTheSaveIsWrittenIsMergedWithAnew) {
  test::write_bytes(user_file(), R"({"language": "en-US", "ui": {"main_mode": "screen"}})");
  SettingsManager store = make_store();
  Json run = store.load();
  run["ui"]["main_mode"] = "music";
  const Json edited = {{"language", "en-US"}, {"ui", {{"main_mode", "screen"}}}, {"note", "late"}};
  bool replaced = false;
  {
    const test::OpenHook as_the_save_stages([&](const fs::path& opened, int flags) {
      if (replaced || !(flags & O_CREAT) || !opened.filename().string().starts_with(".default_settings.json.tmp-"))
        return;
      replaced = true;
      const fs::path written = user_dir() / "editor.new";
      test::write_bytes(written, edited.dump());
      fs::rename(written, user_file());
    });
    store.save(run);
  }
  ASSERT_TRUE(replaced);
  Json expected = edited;
  expected["ui"]["main_mode"] = "music";
  EXPECT_EQ(make_store().load(), expected);
  EXPECT_EQ(user_dir_entries(), std::vector<fs::path>{SETTINGS_FILE_NAME}) << "no temporary file left";
}

}  // namespace
}  // namespace brilvane
