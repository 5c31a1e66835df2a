// The window's settings saves leave the GUI thread at once: the file is written by the saver's own
// thread, in order, the newest document last; a failure is reported on the GUI thread once; and
// nothing handed over is lost when the saver ends.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include "app/settings/settings_manager.h"
#include "support/app_controller_peer.h"
#include "support/temp_folder.h"
#include "ui/application_child.h"
#include "ui/child_checks.h"
#include "ui/dialogs/settings_saver.h"
#include "ui/event_loop.h"

namespace brilvane {
namespace {

using namespace std::chrono_literals;

// The store logs from the thread that writes when its first save keeps a repaired file aside; this
// log holds that thread there until released (at the latest after a few seconds, and then says so).
class HoldingLog {
 public:
  void operator()(const std::string&) {
    std::unique_lock lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    if (!changed_.wait_for(lock, 5s, [this] { return released_; })) timed_out_ = true;
  }
  bool wait_until_entered() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [this] { return entered_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  bool timed_out() {
    std::lock_guard lock(mutex_);
    return timed_out_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
  bool timed_out_ = false;
};

// A saver whose reports are recorded.
struct RecordingSaver {
  QStringList lines;
  QStringList shown;
  SettingsSaver saver{[this](const QString& line) { lines << line; }, [this](const QString& text) { shown << text; }};
};

TEST(SettingsSaver, ASaveReturnsWhileTheFileIsWrittenAndTheNewestDocumentIsWrittenLast) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TempFolder folder;
    HoldingLog held;
    test::write_bytes(folder / "config" / SETTINGS_FILE_NAME, R"({"n": NaN})");
    bool loading = true;
    SettingsManager store({folder / "config", folder / "bundled"}, [&](const std::string& line) {
      if (!loading) held(line);
    });
    store.load();
    loading = false;
    RecordingSaver s;
    // The first write keeps the repaired file aside, and its log line holds the writer.
    s.saver.save(store, Json{{"n", 1}});
    check(held.wait_until_entered(), "the first write has begun");
    s.saver.save(store, Json{{"n", 2}});
    s.saver.save(store, Json{{"n", 3}});
    held.release();
    check(!held.timed_out(), "every save returned while the first write was still under way");
    s.saver.flush();
    check(testing::read_json_file(store.config_path()) == Json{{"n", 3}}, "the newest document is on disk");
    check(s.lines.isEmpty() && s.shown.isEmpty(), "nothing failed: " + s.lines.join('|').toStdString());
    return check.failures();
  });
}

TEST(SettingsSaver, AFailureIsReportedOnTheEventLoopAndShownOnceUntilASaveSucceeds) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TempFolder folder;
    SettingsManager store({folder / "config", folder / "bundled"}, [](const std::string&) {});
    RecordingSaver s;
    std::filesystem::create_directories(store.config_path());
    const auto save_and_settle = [&](int n, int lines) {
      s.saver.save(store, Json{{"n", n}});
      test::process_until(10000, [&] { return s.lines.size() >= lines; });
    };
    save_and_settle(1, 1);
    check(s.lines.size() == 1 && s.shown.size() == 1, "the first failure logged and shown without a flush");
    save_and_settle(2, 2);
    check(s.lines.size() == 2 && s.shown.size() == 1, "the second only logged");
    std::filesystem::remove(store.config_path());
    s.saver.save(store, Json{{"n", 3}});
    s.saver.flush();
    std::filesystem::remove(store.config_path());
    std::filesystem::create_directories(store.config_path());
    save_and_settle(4, 3);
    check(s.lines.size() == 3 && s.shown.size() == 2, "after a good save a failure is shown again");
    return check.failures();
  });
}

TEST(SettingsSaver, NothingHandedOverIsLostWhenTheSaverEnds) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TempFolder folder;
    SettingsManager store({folder / "config", folder / "bundled"}, [](const std::string&) {});
    {
      RecordingSaver s;
      for (int n = 1; n <= 20; ++n) s.saver.save(store, Json{{"n", n}});
    }
    check(std::filesystem::exists(store.config_path()) &&
              testing::read_json_file(store.config_path()) == Json{{"n", 20}},
          "the last document handed over is on disk");
    return check.failures();
  });
}

// The user edits the file by hand while the window runs. The window's next save keeps the edit
// beside the window's change, and what the file then holds goes to the program; so does what it
// holds at a look asked for without a save.
TEST(SettingsSaver, AHandEditIsKeptAndWhatTheFileHoldsIsHandedOnAfterEachSaveAndLook) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TempFolder folder;
    SettingsManager store({folder / "config", folder / "bundled"}, [](const std::string&) {});
    test::write_bytes(store.config_path(), R"({"openrgb": {"host": "wrong"}, "ui": {"main_mode": "screen"}})");
    Json window = store.load();
    struct Handed {
      std::mutex mutex;
      Json last;
    };
    const auto handed = std::make_shared<Handed>();  // on the heap: the writer thread locks it
    SettingsSaver saver([](const QString&) {}, [](const QString&) {}, [handed](const Json& file) {
      std::lock_guard lock(handed->mutex);
      handed->last = file;
    });
    const auto last_handed = [handed] {
      std::lock_guard lock(handed->mutex);
      return handed->last;
    };

    test::write_bytes(store.config_path(), R"({"openrgb": {"host": "127.0.0.1"}, "ui": {"main_mode": "screen"}})");
    saver.look_at_file(store);
    saver.flush();
    check(last_handed() == Json{{"openrgb", {{"host", "127.0.0.1"}}}, {"ui", {{"main_mode", "screen"}}}},
          "a look hands on what the file holds");

    window["ui"]["main_mode"] = "music";
    saver.save(store, window);
    saver.flush();
    const Json both = {{"openrgb", {{"host", "127.0.0.1"}}}, {"ui", {{"main_mode", "music"}}}};
    check(testing::read_json_file(store.config_path()) == both, "the save keeps the hand edit beside its change");
    check(last_handed() == both, "a save hands on what the file now holds");
    return check.failures();
  });
}

}  // namespace
}  // namespace brilvane
