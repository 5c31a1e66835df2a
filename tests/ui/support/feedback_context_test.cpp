// The feedback context record: its 83 members in order, the values the process and the system
// give, the display snapshot and the widget readings it is built from.
#include "ui/support/feedback_context.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGuiApplication>
#include <QListWidget>

#include "support/temp_folder.h"
#include "ui/widgets/widget_probe.h"

namespace brilvane {
namespace {

// Fills the inputs by hand, passes them with the real system facts and a fixed time to the record
// builder, and compares the resulting JSON with literal values. The second test reads live Qt
// widgets and the attached screens. The builder and the widget readers are not run together: one
// test supplies plain inputs, the other checks the readers' return values alone. Key order is part
// of what is checked, so the JSON type has to keep insertion order.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

TEST(FeedbackContext, EightyThreeMembersInTheirOrder) {
  test::TempFolder folder;
  test::write_bytes(folder / "runtime.log", "12345");
  FeedbackContextInputs in;
  in.session_id = "0123456789abcdef0123456789abcdef";
  in.app_started_at = QDateTime(QDate(2026, 5, 16), QTime(9, 0, 0));
  // Comes back as 29.88, since the record rounds the rate to two decimals.
  in.fps = 29.876;
  in.audio_output_options = {{-1, "Auto"}, {-1000, "Speakers"}};
  // Only one of the five counters is given. The record must still list all five in its own order,
  // with 0 for the four that are absent.
  in.devices_virtual_counts = {{"pc_peripheral", 3}};
  in.env_report = {{"is_windows", false}, {"summary", "windows=False"}};
  in.runtime_log_path = folder / "runtime.log";
  const QDateTime now(QDate(2026, 5, 16), QTime(9, 5, 7, 400));
  const Json c = _build_feedback_context(in, read_system_facts(), now);

  const std::vector<std::string> keys = keys_of(c);
  // Stops the test on a wrong count, because the fixed indexes below would otherwise read past the
  // end of a shorter list.
  ASSERT_EQ(keys.size(), 83u);
  EXPECT_EQ(keys.front(), "feedback_schema_version");
  EXPECT_EQ(keys[8], "timezone_name");
  EXPECT_EQ(keys[45], "ui_display_snapshot");
  EXPECT_EQ(keys[46], "ui_scene_group_key");
  EXPECT_EQ(keys[57], "ui_scene_intensity_text");
  EXPECT_EQ(keys[66], "ui_flags");
  EXPECT_EQ(keys.back(), "runtime_log_size_bytes");
  EXPECT_EQ(c["feedback_schema_version"], 2);
  EXPECT_EQ(c["submitted_local_time"], "2026-05-16T09:05:07");
  // 09:00:00 to 09:05:07.400 is 5 * 60 + 7 = 307 whole seconds; the 400 ms are dropped here and in
  // the submitted time.
  EXPECT_EQ(c["app_uptime_sec"], 307);
  EXPECT_EQ(c["ui_last_fps"], 29.88);
  EXPECT_EQ(c["ui_audio_output_options"].dump(), R"([[-1,"Auto"],[-1000,"Speakers"]])");
  EXPECT_EQ(c["ui_audio_output_count"], 2);
  // An index that was never set is written as null, so it cannot be mistaken for the first entry.
  EXPECT_TRUE(c["ui_audio_output_index"].is_null());
  EXPECT_EQ(c["ui_display_snapshot"], Json::array());  // no GUI application here
  EXPECT_EQ(c["ui_flags"].size(), 11u);
  EXPECT_EQ(c["devices_virtual_counts"].dump(),
            R"({"monitor_strip":0,"desk_ambient":0,"pc_peripheral":3,"wireless_discovered":0,"wireless_added":0})");
  EXPECT_EQ(c["env_summary"], "windows=False");
  EXPECT_EQ(c["runtime_log_exists"], true);
  EXPECT_EQ(c["runtime_log_size_bytes"], 5);
  EXPECT_EQ(c["qt_version"], qVersion());

  in.app_started_at = now.addSecs(60);  // the clock was set back
  in.runtime_log_path.reset();
  in.env_report = Json::object();
  const Json later = _build_feedback_context(in, read_system_facts(), now);
  // The start now lies 60 seconds after the submission, and the uptime stops at 0 instead of going
  // to -60.
  EXPECT_EQ(later["app_uptime_sec"], 0);
  EXPECT_EQ(later["runtime_log_exists"], false);
  EXPECT_EQ(later["runtime_log_size_bytes"], 0);
  EXPECT_EQ(later["env_summary"], "");
}

TEST(FeedbackContext, WidgetReadingsAndTheDisplaySnapshot) {
  BRILVANE_WIDGET_TEST([] {
    QListWidget list;
    for (int i = 0; i < 30; ++i) {
      auto* item = new QListWidgetItem("device " + QString::number(i), &list);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Checked);
    }
    auto* fixed = new QListWidgetItem("fixed", &list);
    fixed->setFlags(fixed->flags() & ~Qt::ItemIsUserCheckable);
    fixed->setCheckState(Qt::Checked);
    const std::vector<std::string> names = _checked_item_names(list);
    ASSERT_EQ(names.size(), 24u);
    EXPECT_EQ(names.front(), "device 0");
    EXPECT_EQ(names.back(), "device 23");
    list.item(0)->setCheckState(Qt::Unchecked);
    // An unchecked row is passed over without using up the limit: row 0 is skipped and rows 1 and
    // 2 fill the two places.
    EXPECT_EQ(_checked_item_names(list, 2), (std::vector<std::string>{"device 1", "device 2"}));

    QComboBox combo;
    EXPECT_EQ(combo_data_text(&combo), "");
    combo.addItem("none");
    combo.addItem("zero", 0);
    combo.addItem("false", false);
    combo.addItem("wave", "wave");
    combo.addItem("seven", 7);
    // One entry per item added above: missing data, 0 and false all read as empty text, while 7
    // becomes "7".
    const std::vector<std::string> expected = {"", "", "", "wave", "7"};
    for (int i = 0; i < combo.count(); ++i) {
      combo.setCurrentIndex(i);
      EXPECT_EQ(combo_data_text(&combo), expected[static_cast<size_t>(i)]) << i;
    }
    EXPECT_EQ(combo_data_text(nullptr), "");

    const Json snapshot = _display_snapshot();
    ASSERT_EQ(snapshot.size(), static_cast<size_t>(QGuiApplication::screens().size()));
    EXPECT_EQ(keys_of(snapshot[0]),
              (std::vector<std::string>{"index", "name", "manufacturer", "model", "serial", "size", "geometry",
                                        "available_geometry", "logical_dpi", "device_pixel_ratio", "refresh_rate_hz",
                                        "is_primary"}));
    EXPECT_EQ(snapshot[0]["is_primary"], true);
    // A limit of zero screens still gives an empty array, not null.
    EXPECT_EQ(_display_snapshot(0), Json::array());
  });
}

}  // namespace
}  // namespace brilvane
