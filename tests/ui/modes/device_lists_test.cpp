// The device lists of the main window: the scan against the test OpenRGB server (the summary in
// the window log, the PC list rebuilt with its checks carried over by uuid, the 32-name cap, the
// exact selection the controller receives), the scan button's busy state, control-all and the
// active group, the list highlight, and the new texts of a language change.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <set>

#include "ui/application_child.h"
#include "ui/child_checks.h"
#include "ui/modes/window_log_lines.h"
#include "ui/window/window_fixture.h"

namespace brilvane {
namespace {

// Whether a scan's environment report reached the environment check (whose OpenRGB help shows it
// when it is due).
bool scan_report_checked(test::TestWindow& w) { return !w->_env_check->last_report().empty(); }

using testing::OpenRGBSdkServer;

// With 0 LEDs the controller gets no zones at all, not an empty zone. The scan test relies on
// this: its "Strip" row has to come out without the " | LEDs=" part that "Mainboard" carries.
OpenRGBController fan(std::string name, uint32_t leds) {
  std::vector<OpenRGBZone> zones;
  if (leds > 0) zones.push_back(testing::make_test_zone("Z", leds));
  return testing::make_test_controller(std::move(name), 0, std::move(zones));
}

std::vector<QString> row_texts(const QListWidget& list) {
  std::vector<QString> texts;
  for (int row = 0; row < list.count(); ++row) texts.push_back(list.item(row)->text());
  return texts;
}

// The uuid sits in each item's user role, apart from the visible text, so rows can still be told
// apart when names are equal, trimmed or translated.
std::vector<std::string> row_uuids(const QListWidget& list) {
  std::vector<std::string> uuids;
  for (int row = 0; row < list.count(); ++row) uuids.push_back(list.item(row)->data(Qt::UserRole).toString().toStdString());
  return uuids;
}

std::vector<bool> row_checks(const QListWidget& list) {
  std::vector<bool> checks;
  for (int row = 0; row < list.count(); ++row) checks.push_back(list.item(row)->checkState() == Qt::Checked);
  return checks;
}

std::vector<bool> row_selection(const QListWidget& list) {
  std::vector<bool> selected;
  for (int row = 0; row < list.count(); ++row) selected.push_back(list.item(row)->isSelected());
  return selected;
}

// The peer returns an optional set: no value means no restriction, an empty set means nothing may
// be driven. The marker keeps the two apart, so a check for an empty selection fails when the
// restriction was never set, instead of passing by mistake.
std::set<std::string> selection_sent(test::TestWindow& w) {
  return AppControllerTestPeer(w.controller()).allowed_openrgb_uuids().value_or(std::set<std::string>{"<every device>"});
}

// Runs one scan (not from the button) to its end.
bool scan(test::TestWindow& w) {
  // The running flag has to be set by the time _scan_devices returns, because the wait below ends
  // as soon as the flag is false. The result is false when the scan has not ended within the time
  // limit.
  w->_scan_devices();
  return test::process_until(30000, [&w] { return !w->_device_scan_running; });
}

// Devices of the OpenRGB server as a scan would list them, without a server.
DevicePtr openrgb_device(std::string id, std::string name, int leds) {
  // Carries both marks of an OpenRGB device, the "openrgb-" uuid prefix and the firmware text.
  // With leds at 0 it has no zone, so its row shows the name alone.
  Device device;
  device.uuid = "openrgb-" + id;
  device.name = std::move(name);
  device.firmware_version = "openrgb";
  if (leds > 0) device.zones.push_back(Zone{.name = "Z", .led_count = leds});
  return std::make_shared<const Device>(std::move(device));
}

// Control-all is off in the settings, so that rows start unchecked. With it on, every new row
// would be checked anyway and a check carried over by uuid could not be told from a fresh one.
TEST(PcDeviceList, ScanListsTheServersDevicesAndCarriesChecksOverByUuid) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    OpenRGBSdkServer server({.controllers = {fan("Mainboard", 120), fan("Strip", 0)}});
    test::TestWindow w({.settings = {{"ui", {{"control_all_default", false}}}}, .openrgb_port = server.port()});
    MainWindow& m = *w;
    // This passes only for a set that is present and empty: before any scan the controller is
    // already restricted to nothing, rather than left free to drive whatever it finds.
    check(selection_sent(w).empty(), "nothing driven before the first scan");
    check(scan(w), "scan ended");
    check(test::logged(m, "Scanning devices..."), "scan start logged");
    // The HID counters are all zero, so the two devices counted on the next line come from the
    // OpenRGB server.
    check(test::logged(m, "HID scan: enumerated=0 filtered=0 identified=0 failed=0 connected=no"), "counter line");
    check(test::logged(m, "Scanned 2 physical device(s)"), "device count");
    check(row_texts(*m.pc_list) == std::vector<QString>{"Mainboard | LEDs=120", "Strip"}, "rows with LED counts");
    check(row_checks(*m.pc_list) == std::vector<bool>{false, false}, "new devices start unchecked");
    // Kept from the first scan so that the later selections are compared with the old uuids. If a
    // rescan gave the same controller a new uuid, both the carried check and the selection would
    // fail below.
    const std::vector<std::string> uuids = row_uuids(*m.pc_list);
    check(uuids.size() == 2 && uuids[0].starts_with("openrgb-") && uuids[0] != uuids[1], "uuids under the user role");
    check(m._virtual_devices["pc_peripheral"] == std::vector<QString>{"Mainboard", "Strip"}, "base names recorded");
    check(!scan_report_checked(w), "OpenRGB devices found: no environment report");

    // QListWidget reports a changed item while setCheckState is still running, so the next line
    // may look at the selection without processing events first.
    m.pc_list->item(0)->setCheckState(Qt::Checked);  // by hand
    check(selection_sent(w) == std::set<std::string>{uuids[0]}, "a check reaches the controller at once");

    // The first two controllers are unchanged and the third is new. After the rebuild Mainboard
    // must keep its check, while Keyboard, having no earlier row, takes the unchecked default.
    server.set_controllers({fan("Mainboard", 120), fan("Strip", 0), fan("Keyboard", 30)});
    check(scan(w), "second scan ended");
    check(row_texts(*m.pc_list) == std::vector<QString>{"Mainboard | LEDs=120", "Strip", "Keyboard | LEDs=30"},
          "rebuilt in the server's order");
    check(row_checks(*m.pc_list) == std::vector<bool>{true, false, false}, "the check carried over by uuid");
    check(selection_sent(w) == std::set<std::string>{uuids[0]}, "exactly the checked device is driven");

    // No scan follows, only a rebuild from the cache, so the emptied list is the effect of the
    // switch and not of a server that stopped answering. The check on Mainboard must not keep it
    // in the selection.
    m._openrgb_enabled = false;  // OpenRGB switched off: nothing is listed or driven
    m._sync_pc_devices_from_cache();
    check(m.pc_list->count() == 0 && m._virtual_devices["pc_peripheral"].empty(), "list emptied");
    check(selection_sent(w).empty(), "no device driven");
    return check.failures();
  });
}

// The cap of 32 applies to the recorded base names alone. Rows and selection are not cut: Fan 33
// to Fan 40 are missing from the names but are listed, checked and driven.
TEST(PcDeviceList, FortyDevicesAreListedAndTheFirstThirtyTwoNamesRecorded) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    std::vector<OpenRGBController> controllers;
    // Names count from 1, so the last recorded name, at index 31, is "Fan 32".
    for (int i = 1; i <= 40; ++i) controllers.push_back(fan("Fan " + std::to_string(i), 4));
    OpenRGBSdkServer server({.controllers = controllers});
    test::TestWindow w({.openrgb_port = server.port()});  // control-all on by default
    MainWindow& m = *w;
    check(scan(w), "scan ended");
    check(m.pc_list->count() == 40, "40 rows");
    const std::vector<QString>& names = m._virtual_devices["pc_peripheral"];
    check(names.size() == 32 && names.front() == "Fan 1" && names.back() == "Fan 32", "the first 32 names");
    check(row_checks(*m.pc_list) == std::vector<bool>(40, true), "control-all checks every new row");
    const std::vector<std::string> uuids = row_uuids(*m.pc_list);
    // Both sides are sets, so order plays no part. The comparison fails if a single uuid is
    // missing, for instance because the cap on names had leaked into the selection.
    check(selection_sent(w) == std::set<std::string>(uuids.begin(), uuids.end()), "all 40 driven");
    return check.failures();
  });
}

// Holds the discovery back with a lock so that the state in the middle of a scan can be examined
// at leisure, then lets it go and checks that button, row and selection are as they were.
TEST(PcDeviceList, ScanButtonIsBusyUntilItsScanEndsAndKeepsTheChecksOfTheListItEmptied) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    OpenRGBSdkServer server({.controllers = {fan("Mainboard", 8)}});
    test::TestWindow w({.settings = {{"ui", {{"control_all_default", false}}}}, .openrgb_port = server.port()});
    MainWindow& m = *w;
    check(scan(w), "first scan");
    m.pc_list->item(0)->setCheckState(Qt::Checked);
    // Taken before the click empties the list, as the value that the selection must have again at
    // the end.
    const std::set<std::string> chosen = selection_sent(w);
    check(chosen.size() == 1, "one device chosen by hand");
    AppControllerTestPeer peer(w.controller());
    // The lock has to be taken before the click. Otherwise the scan could finish first and the
    // busy state would be gone before it is checked. It must also be released before the wait for
    // the end of the scan, which could not succeed while the worker is held up.
    std::unique_lock discovery = peer.hold_discovery_lock();  // the scan waits on the worker
    m.btn_scan_pc->click();
    // isDown is checked as well because a disabled button does not look pressed by itself; the
    // pressed look has to be set and later taken back.
    check(m._pc_scan_busy && !m.btn_scan_pc->isEnabled() && m.btn_scan_pc->isDown() &&
              m.btn_scan_pc->text() == "Scan Devices...",
          "busy caption, disabled, pressed");
    // The rows are gone while the scan still waits, so the checks cannot be read from the list at
    // rebuild time. They have to be remembered before it is emptied, which the end of this test
    // proves.
    check(m.pc_list->count() == 0, "emptied before the scan");
    // Qt ignores click() on a disabled button, so this never reaches the handler. The direct call
    // after it does, and tests the handler's own busy guard.
    m.btn_scan_pc->click();  // disabled: nothing
    m._scan_pc_devices_clicked();  // busy: nothing
    bool ticked = false;
    // A zero timer fires only when the event loop gets its turn. If the scan blocked the GUI
    // thread on the held lock, ticked would stay false.
    QTimer::singleShot(0, [&ticked] { ticked = true; });
    test::process_until(2000, [&ticked] { return ticked; });
    check(ticked && m._device_scan_running, "the window runs on while the discovery waits");
    discovery.unlock();
    // Waits for the button's own busy flag, not for the scan flag that the scan helper watches,
    // because restoring the button is what the next checks are about.
    test::process_until(30000, [&m] { return !m._pc_scan_busy; });
    check(m.btn_scan_pc->isEnabled() && !m.btn_scan_pc->isDown() && m.btn_scan_pc->text() == "Scan Devices",
          "restored");
    check(row_checks(*m.pc_list) == std::vector<bool>{true}, "the check carried over the emptied list");
    check(selection_sent(w) == chosen, "the chosen device is still driven");
    // The log is counted from the start of the window: one line for the first scan and one for the
    // button's. Had the disabled click or the direct call started another scan, the count would be
    // 3.
    check(test::count_logged(m, "Scanning devices...") == 2, "one scan for the button");
    return check.failures();
  });
}

TEST(PcDeviceList, ScanWithoutOpenRGBDevicesRunsTheEnvironmentCheckOnce) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;  // nothing listens on the OpenRGB port
    MainWindow& m = *w;
    check(scan(w), "scan ended");
    check(m.pc_list->count() == 0 && selection_sent(w).empty(), "empty list, empty selection");
    // The report is awaited separately, since the end of the scan does not promise that it has
    // already reached the check. The result of the wait is not used; the line after it decides.
    test::process_until(2000, [&w] { return scan_report_checked(w); });
    check(scan_report_checked(w), "the environment report reached the OpenRGB help");
    // The logged count and the list differ here on purpose: the placeholder counts as one scanned
    // device, yet it gets no row and is not driven.
    check(test::logged(m, "Scanned 1 physical device(s)"), "the placeholder device counts");

    test::TestWindow lite({.variant = LITE_BUILD_VARIANT});
    check(scan(lite), "lite scan ended");
    // The absence of a report cannot be waited for, so a fixed time gives a late one the chance to
    // show up before the check.
    test::process_for(100);
    check(!scan_report_checked(lite), "OpenRGB off: no environment report");
    // Puts a device that would normally be listed straight into the cache. The empty list then
    // follows from the build variant and not from a scan that found nothing.
    lite->_device_cache = {openrgb_device("0", "Board", 3)};
    lite->_sync_pc_devices_from_cache();
    check(lite->pc_list->count() == 0 && selection_sent(lite).empty(), "OpenRGB off: never a row or a device");
    return check.failures();
  });
}

TEST(PcDeviceList, RebuildNamesNamelessDevicesAndSkipsOthers) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    // Has neither the uuid prefix nor the firmware mark of an OpenRGB device, so it must be passed
    // over although it has a name.
    Device hid;
    hid.uuid = "hid-1";
    hid.name = "Strip controller";
    // Qualifies through the firmware text alone: the uuid has no "openrgb-" prefix, and the
    // spelling "OpenRGB" shows that letter case does not matter. The blanks round the name must be
    // trimmed from the row and from the recorded name.
    Device by_firmware;
    by_firmware.uuid = "board-9";
    by_firmware.name = "  Board  ";
    by_firmware.firmware_version = "OpenRGB";
    // The null entry and the HID device stand between listed ones, so the rebuild has to step over
    // them without ending early or counting them.
    m._device_cache = {openrgb_device("0", "Mainboard", 120), nullptr, std::make_shared<const Device>(hid),
                       openrgb_device("1", "", 0), std::make_shared<const Device>(by_firmware)};
    m._sync_pc_devices_from_cache();
    // The default name is numbered by row, not by place in the cache. The nameless device is the
    // fourth cache entry, but the null and the HID entry take no number, so it becomes 02.
    check(row_texts(*m.pc_list) == std::vector<QString>{"Mainboard | LEDs=120", "PC Peripheral-02", "Board"},
          "texts, with the numbered default name");
    check(row_checks(*m.pc_list) == std::vector<bool>{true, true, true}, "control-all on: all checked");
    check(selection_sent(w) == std::set<std::string>{"openrgb-0", "openrgb-1", "board-9"}, "all three driven");
    check(m._virtual_devices["pc_peripheral"] == std::vector<QString>{"Mainboard", "PC Peripheral-02", "Board"},
          "names recorded");
    // The cache is not empty, it merely holds nothing that may be listed. The rebuild must still
    // clear the rows, the names and the selection left by the previous one.
    m._device_cache = {std::make_shared<const Device>(hid)};
    m._sync_pc_devices_from_cache();
    check(m.pc_list->count() == 0 && m._virtual_devices["pc_peripheral"].empty() && selection_sent(w).empty(),
          "no OpenRGB device: emptied, nothing driven");
    return check.failures();
  });
}

TEST(ControlAll, SwitchingOnAndOffChecksEveryRowAndSetsTheModes) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    // The stored mode of monitor_strip differs from the main mode on purpose; otherwise the
    // take-over of the main mode by control-all could not be seen.
    test::TestWindow w({.settings = {{"ui",
                                      {{"control_all_default", false},
                                       {"main_mode", "palette"},
                                       {"group_modes", {{"monitor_strip", "music"}}}}}}});
    MainWindow& m = *w;
    check(!m.btn_control_all->isChecked() && m._group_modes.at("monitor_strip") == "music", "stored modes in force");
    check(!test::logged(m, "Control all devices: ON"), "no control-all line at start");
    m._set_ui_locked(false);
    m._device_cache = {openrgb_device("0", "A", 1), openrgb_device("1", "B", 1), openrgb_device("2", "C", 1)};
    m._sync_pc_devices_from_cache();
    check(row_checks(*m.pc_list) == std::vector<bool>{false, false, false}, "unchecked without control-all");

    m.btn_control_all->click();
    check(m.btn_control_all->isChecked() && m.btn_control_all->text() == "Cancel All Control", "on, captioned");
    check(row_checks(*m.pc_list) == std::vector<bool>{true, true, true}, "every row checked");
    // The map cannot be empty here, since monitor_strip was looked up in it above, so the loop
    // does check something.
    for (const auto& [group, mode] : m._group_modes) check(mode == m._main_mode, "every group in the main mode: " + group);
    check(selection_sent(w) == std::set<std::string>{"openrgb-0", "openrgb-1", "openrgb-2"}, "all driven");
    check(test::logged(m, "Control all devices: ON"), "logged");
    const Json saved = w.saved_settings();
    check(saved["ui"]["group_modes"]["desk_ambient"] == m._main_mode, "saved");

    // The second click undoes the checks but not the modes. monitor_strip stays in the main mode
    // and does not go back to its stored "music", because switching off restores no earlier mode.
    m.btn_control_all->click();
    check(row_checks(*m.pc_list) == std::vector<bool>{false, false, false} && selection_sent(w).empty(),
          "off: every row unchecked, nothing driven");
    check(m._group_modes.at("monitor_strip") == m._main_mode, "off leaves the modes as they are");
    check(test::logged(m, "Control all devices: OFF") && m.btn_control_all->text() == "Control All Devices", "logged");
    return check.failures();
  });
}

// Two ways to switch control-all off are told apart: a click on the button unchecks every row,
// while unchecking one row by hand turns the button off and must leave the other rows, the log and
// the settings alone.
TEST(ControlAll, ACheckChangedByHandOnlyTurnsTheButtonOff) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;  // control-all on by default
    MainWindow& m = *w;
    check(m.btn_control_all->isChecked() && test::logged(m, "Control all devices: ON"),
          "the default switches it on, logged during construction");
    m._device_cache = {openrgb_device("0", "A", 1), openrgb_device("1", "B", 1), openrgb_device("2", "C", 1)};
    m._sync_pc_devices_from_cache();
    // Both snapshots are taken after the rebuild, so that lines or saves caused by construction
    // and setup are not blamed on the check changed by hand.
    const std::string saved_before = w.saved_settings().dump();
    const size_t lines_before = m._support_logs->logs().size();
    m.pc_list->item(1)->setCheckState(Qt::Unchecked);
    check(!m.btn_control_all->isChecked() && m.btn_control_all->text() == "Control All Devices", "button off");
    check(row_checks(*m.pc_list) == std::vector<bool>{true, false, true}, "the other rows keep their checks");
    check(selection_sent(w) == std::set<std::string>{"openrgb-0", "openrgb-2"}, "that device no longer driven");
    check(m._support_logs->logs().size() == lines_before && w.saved_settings().dump() == saved_before,
          "no log line, no save");

    // Applies the stored default as construction does, but on a finished window with rows in it.
    // Row 1 gets its check back, and this time the settings are written, which the comparison with
    // the earlier snapshot shows.
    m._apply_control_all_default();
    check(m.btn_control_all->isChecked() && row_checks(*m.pc_list) == std::vector<bool>{true, true, true},
          "the default applied again checks every row");
    check(w.saved_settings().dump() != saved_before, "and saves outside construction");
    return check.failures();
  });
}

TEST(ControlAll, ALanguageChangeRenamesTheRowsAndKeepsControlAllOn) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    m._device_cache = {openrgb_device("0", " Board ", 120), openrgb_device("1", "", 0)};
    m._sync_pc_devices_from_cache();
    check(row_texts(*m.pc_list) == std::vector<QString>{"Board | LEDs=120", "PC Peripheral-02"}, "rebuilt");
    // Setting the field alone changes no text; _apply_i18n carries the new language to the rows
    // and names.
    m.language = "de-DE";
    m._apply_i18n();
    // Changing an item's text makes the list report a changed item, just as a check by hand does.
    // If renaming were treated as such a change, control-all would go off here.
    check(m.btn_control_all->isChecked(), "control-all stays on");
    // The default name changes in its number format too: "PC Peripheral-02" becomes "OpenRGB
    // Device 2", without the leading zero. The named device keeps its text.
    check(row_texts(*m.pc_list) == std::vector<QString>{"Board | LEDs=120", "OpenRGB Device 2"}, "re-texted");
    check(row_checks(*m.pc_list) == std::vector<bool>{true, true}, "checks kept");
    const TextTable& german = m._active_text();
    // The last condition guards the first two: if the German text were the same as the English
    // one, they would hold even without a language change.
    check(m._virtual_devices["monitor_strip"] == std::vector<QString>{german.text("device_monitor_strip") + "-01"} &&
              m._virtual_devices["desk_ambient"] == std::vector<QString>{german.text("device_desk_ambient") + "-01"} &&
              german.text("device_monitor_strip") != "LED STRIP",
          "the fixed names in the new language");
    check(m._virtual_devices["pc_peripheral"] == std::vector<QString>{"Board", "OpenRGB Device 2"}, "names recorded");

    // A device gone from the cache keeps its row text; its base name is the text before the count.
    m._device_cache = {openrgb_device("1", "Fan", 0)};
    // Rows are matched to devices by uuid, not by position. The only cached device is at index 0
    // but belongs to row 1, so that row becomes "Fan" while row 0 is left alone.
    m._refresh_virtual_device_names();
    check(row_texts(*m.pc_list) == std::vector<QString>{"Board | LEDs=120", "Fan"} &&
              m._virtual_devices["pc_peripheral"] == std::vector<QString>{"Board", "Fan"},
          "gone device keeps its text");
    return check.failures();
  });
}

TEST(ActiveGroup, CardsChooseTheGroupAndTheHighlightFollowsItsChecks) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w({.settings = {{"ui", {{"control_all_default", false}}}}});
    MainWindow& m = *w;
    m._device_cache = {openrgb_device("0", "A", 1), openrgb_device("1", "B", 1)};
    m._sync_pc_devices_from_cache();
    m.pc_list->item(1)->setCheckState(Qt::Checked);
    // Passing the list as parent appends the item as a third row. It has no uuid and, after the
    // next line, no user-checkable flag, which makes it the odd case for highlight, count and uuid
    // list.
    auto* unchecked_only = new QListWidgetItem("no flag", m.pc_list);
    unchecked_only->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    unchecked_only->setData(Qt::CheckStateRole, Qt::Checked);  // checked but not user-checkable
    m._set_active_device_group("pc_peripheral");
    check(m._active_device_group == "pc_peripheral" && test::logged(m, "Active group: pc_peripheral"), "chosen, logged");
    // Only B is highlighted: A is checkable but unchecked, and the third row is checked but not
    // checkable.
    check(row_selection(*m.pc_list) == std::vector<bool>{false, true, false}, "checked, checkable rows highlighted");
    // The count is wider than the highlight and the uuid list: it takes B and the third row,
    // giving 2, where the other two have one entry.
    check(MainWindow::_checked_count(m.pc_list) == 2, "the count looks at checks only");
    check(m._checked_pc_device_uuids() == std::vector<std::string>{"openrgb-1"}, "uuids of checkable rows only");
    check(w.saved_settings()["ui"]["active_device_group"] == "pc_peripheral", "saved");

    // Choosing another group has to clear the highlight left by the previous choice, although the
    // checks themselves remain.
    m._set_active_device_group("monitor_strip", /*log=*/false);
    check(row_selection(*m.pc_list) == std::vector<bool>{false, false, false}, "other groups highlight nothing");
    const size_t lines = m._support_logs->logs().size();
    // An unknown key must leave the previous group in force. The number of log lines is compared
    // because this call, unlike the one before, has logging on.
    m._set_active_device_group("no_such_group");
    check(m._active_device_group == "monitor_strip" && m._support_logs->logs().size() == lines, "unknown key ignored silently");
    return check.failures();
  });
}

TEST(VirtualDevices, ConstructionInChineseNamesTheFixedDevicesAndLeavesTheListsEmpty) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w({.settings = {{"language", "zh-CN"}}});
    MainWindow& m = *w;
    check(m._virtual_devices["monitor_strip"] == std::vector<QString>{QString::fromUtf8("显示器灯带-01")} &&
              m._virtual_devices["desk_ambient"] == std::vector<QString>{QString::fromUtf8("桌面氛围灯-01")},
          "fixed names");
    for (const char* kind : {"pc_peripheral", "wireless_discovered", "wireless_added"})
      check(m._virtual_devices[kind].empty(), std::string("empty: ") + kind);
    check(m.pc_list->count() == 0 && m.wireless_added_list->count() == 0 && m.wireless_discovered_list->count() == 0,
          "empty lists");
    check(m._wireless_added_count == 0 && m._wireless_discovered_count == 0, "counts 0");
    // The number is padded to two digits, 7 giving 07, and follows a hyphen as in the English
    // default name.
    check(m._virtual_device_name("pc", 7) == QString::fromUtf8("PC外设-07"), "numbered default name");
    return check.failures();
  });
}

}  // namespace
}  // namespace brilvane
