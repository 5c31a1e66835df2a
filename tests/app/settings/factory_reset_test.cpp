/*
 * Covers the way back to factory settings: when a crash is reported, which old values survive a
 * reset, and what happens to the old document on disk. The first tests work on JSON values alone.
 * The rest run the reset in a temporary home and read the result from the returned status and from
 * the files. Their main rule is that an existing document is backed up before it is replaced, or
 * replaced without a copy only after an explicit yes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "app/settings/factory_reset.h"
#include "app/settings/factory_settings.h"
#include "app/startup/session_files.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/unprivileged_run.h"
#include "utils/path_utils.h"

namespace brilvane {
namespace {

// Returns the keys in document order, so comparing two results checks the order as well as the
// set.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

TEST(PreviousCrashDetail, AsksOnlyForFalseLikeCleanExit) {
  // The question depends on clean_exit alone, and the key must be present with a false-like value:
  // false, null, 0, or an empty string, array or object. A missing key doesn't ask, the text
  // "false" counts as true because it isn't empty, and the crashed flag is ignored.
  const struct {
    const char* state;
    bool asks;
  } cases[] = {
      {"{}", false},
      {R"({"pid": 1})", false},
      {R"({"clean_exit": true, "crashed": true})", false},
      {R"({"clean_exit": "false"})", false},
      {R"({"clean_exit": 1})", false},
      {R"({"clean_exit": false})", true},
      {R"({"clean_exit": null})", true},
      {R"({"clean_exit": 0})", true},
      {R"({"clean_exit": ""})", true},
      {R"({"clean_exit": []})", true},
      {R"({"clean_exit": {}})", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(previous_crash_detail(Json::parse(c.state), "Error: ", "Log: ").has_value(), c.asks) << c.state;
}

TEST(PreviousCrashDetail, ListsTrimmedErrorAndLogWhenPresent) {
  // The result is an empty string, not an absent one: the question is still asked, but blank
  // fields add no lines to it.
  EXPECT_EQ(previous_crash_detail(Json::parse(R"({"clean_exit": false, "error": "  ", "crash_file": "\t"})"),
                                  "Error: ", "Log: "),
            "");
  // Each detail starts with its own line break, so the text can be appended straight to a message.
  // The labels are used exactly as passed in.
  EXPECT_EQ(previous_crash_detail(
                Json::parse(R"({"clean_exit": false, "error": " boom ", "crash_file": "/x/crash_1.log"})"), "错误: ",
                "日志: "),
            "\n错误: boom\n日志: /x/crash_1.log");
}

TEST(FactorySettingsKeeping, KeepsOnlyTextValuesOfTheKeptKeysInFactoryOrder) {
  // Mixes values that survive with ones that must not. The top-level tawk_chat_url is kept, while
  // language is text but goes back to "system". The number in machine_id gives way to the
  // factory's empty text, and keys unknown to the factory document are not carried over.
  const Json old = Json::parse(R"({
    "machine_id": 42, "tawk_chat_url": "https://chat.example/t", "chat_url": "x", "crisp_url": "y",
    "crisp_chat_url": "z", "language": "de-DE",
    "feedback": {"chat_url": "https://chat.example/c", "formspree_endpoint": "https://form.example",
                 "tawk_chat_url": 5, "crisp_chat_url": "https://crisp.example", "other": "dropped"}})");
  const Json reset = factory_settings_keeping(old);
  EXPECT_EQ(keys_of(reset), keys_of(factory_settings_document()));
  EXPECT_EQ(reset["machine_id"], "");
  EXPECT_EQ(reset["tawk_chat_url"], "https://chat.example/t");
  EXPECT_EQ(reset["language"], "system");
  // The order is that of the factory section, not of the old document, where chat_url came first.
  // The numeric tawk_chat_url and the unknown "other" are gone.
  EXPECT_EQ(keys_of(reset["feedback"]),
            (std::vector<std::string>{"formspree_endpoint", "crisp_chat_url", "chat_url"}));
  EXPECT_EQ(reset["feedback"]["chat_url"], "https://chat.example/c");
  EXPECT_EQ(reset["feedback"]["crisp_chat_url"], "https://crisp.example");
}

TEST(FactorySettingsKeeping, FeedbackThatIsNotAnObjectKeepsTheFactorySection) {
  // With text in place of the section there are no fields to pick from, so the whole factory
  // section is used instead of failing.
  const Json reset = factory_settings_keeping(Json::parse(R"({"feedback": "text"})"));
  EXPECT_EQ(reset["feedback"], factory_settings_document()["feedback"]);
}

// Points the settings folder at a temporary one before each test body, so a reset can't touch the
// real settings of whoever runs the tests.
class FactoryResetTest : public ::testing::Test {
 protected:
  test::TempFolder home;
  test::ScopedEnv env;
  void SetUp() override { env.set("LOCALAPPDATA", home.path().string()); }
};

// Where there is no document there is nothing to keep: nothing is asked, and no backup is missed.
TEST_F(FactoryResetTest, WithoutDocumentWritesFactoryAndMakesNoBackup) {
  int asked = 0;
  // The comma expression counts the call and answers no. Had the question been asked, the count
  // would show it.
  const Status result = _reset_settings_to_factory([&asked](const BackupFailure&) { return ++asked, false; });
  EXPECT_EQ(result, (Status{true, "factory_reset_ok"}));
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(factory_reset_backup_failure(result), std::nullopt);
  EXPECT_EQ(_read_json(_settings_path()), factory_settings_document());
  EXPECT_FALSE(std::filesystem::exists(user_config_dir() / "backups"));
}

TEST_F(FactoryResetTest, BacksUpADamagedDocumentAndKeepsEachBackup) {
  // The text isn't valid JSON, so this only works if the backup copies the bytes and doesn't parse
  // and rewrite them.
  test::write_bytes(_settings_path(), "{damaged");
  const Status first = _reset_settings_to_factory();
  ASSERT_TRUE(first.ok);
  // On success the status code also carries the backup's path after this prefix, and the test cuts
  // it off to read the file.
  const std::string prefix = "factory_reset_ok; backup=";
  ASSERT_TRUE(first.code.starts_with(prefix)) << first.code;
  EXPECT_EQ(test::read_bytes(first.code.substr(prefix.size())), "{damaged");

  // The first reset left a factory document behind, so this one has something to back up as well
  // and needs a second name.
  const Status second = _reset_settings_to_factory();
  ASSERT_TRUE(second.ok);
  EXPECT_NE(second.code, first.code);  // same second: a suffixed name, the first backup stays
  EXPECT_EQ(test::read_bytes(first.code.substr(prefix.size())), "{damaged");
}

// Settings that cannot be backed up are not thrown away unasked: they stay as they were unless the
// answer to the question says to restore without a copy, and the status pair says which happened
// and why there is no backup. Run as a user whom file permissions bind.
TEST_F(FactoryResetTest, SettingsThatCannotBeBackedUpAreReplacedOnlyWhenTheAnswerSaysSo) {
  const test::UnprivilegedUser user = test::unprivileged_user();
  // The unprivileged user must own the home to create its settings there. Handing it over takes
  // the rights of a privileged user, so the test has to start as one.
  ASSERT_EQ(::chown(home.path().c_str(), user.uid, user.gid), 0);
  constexpr const char* SETTINGS = R"({"language": "de-DE", "machine_id": "m-7"})";
  // Two ways to fail: the backups folder can't be created because a file has its name, or it
  // exists and the copy into it is refused. The question must name the matching cause.
  const struct {
    const char* name;
    std::function<void()> block_backup;
    BackupFailure::Cause cause;  // what the question is told failed
  } blocks[] = {
      {"a file where the backups folder belongs",
       [] { test::write_bytes(user_config_dir() / "backups", "not a folder"); }, BackupFailure::Cause::folder},
      {"a backups folder its owner may not write in",
       [] {
         std::filesystem::create_directories(user_config_dir() / "backups");
         std::filesystem::permissions(user_config_dir() / "backups",
                                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
       },
       BackupFailure::Cause::copy},
  };
  const struct {
    const char* name;
    std::optional<bool> answer;  // none: no one to ask
    const char* outcome;
  } answers[] = {
      {"nobody to ask", std::nullopt, "kept, asked 0"},
      {"keep them", false, "kept, asked 1"},
      {"restore without a copy", true, "restored, asked 1"},
  };
  int run = 0;
  for (const auto& block : blocks) {
    for (const auto& answer : answers) {
      SCOPED_TRACE(std::string(block.name) + ", " + answer.name);
      // A new home for each combination, so neither the obstacle nor the settings of one run carry
      // over to the next.
      env.set("LOCALAPPDATA", (home / std::to_string(++run)).string());
      const std::optional<std::string> told = test::run_unprivileged([&] {
        test::write_bytes(_settings_path(), SETTINGS);
        block.block_backup();
        int asked = 0;
        std::string reason;
        // Stays empty when there is no answer in the table, which is how the reset learns that
        // nobody can be asked.
        ReplaceWithoutBackup ask;
        if (answer.answer) ask = [&](const BackupFailure& why) {
          ++asked;
          reason = why.detail;
          // The added words make the reason differ from the one in the status, so the comparison
          // below fails and shows up in the outcome.
          if (why.cause != block.cause || why.path.empty() || !why.error) reason += " (not as it failed)";
          return *answer.answer;
        };
        const Status reset = _reset_settings_to_factory(ask);
        const std::string now = test::read_bytes(_settings_path());
        // Unchanged bytes count as kept. Otherwise the language tells a factory document, which
        // has "system", from any other change.
        std::string said = now == SETTINGS                                       ? "kept"
                           : _read_json(_settings_path())["language"] == "system" ? "restored"
                                                                                  : "changed: " + now;
        said += ", asked " + std::to_string(asked);
        const std::optional<std::string> why = factory_reset_backup_failure(reset);
        // The status has to give a reason even when nobody was asked. If someone was, it must be
        // the same reason they were shown.
        if (!why || why->empty() || (asked > 0 && *why != reason)) said += "; no reason in " + reset.code;
        if (factory_reset_backup(reset)) said += "; a backup named in " + reset.code;
        // The reset may report success exactly when the document was replaced; either mismatch is
        // added to the outcome.
        if (reset.ok != (now != SETTINGS)) said += "; the pair says otherwise: " + reset.code;
        return said;
      });
      ASSERT_TRUE(told);
      // Every broken expectation above appends text, so a plain match means that none of them
      // failed.
      EXPECT_EQ(*told, answer.outcome);
    }
  }
}

TEST_F(FactoryResetTest, FailedWriteIsReported) {
  // The document can't be written over a folder, whatever rights the user has, so this failure
  // doesn't need the unprivileged run.
  std::filesystem::create_directories(_settings_path());  // a folder where the document belongs
  const Status result = _reset_settings_to_factory();
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.code.starts_with("factory_reset_failed: ")) << result.code;
}

}  // namespace
}  // namespace brilvane
