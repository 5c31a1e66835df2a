/*
 * Fills the records at the top of a report from build constants, facts handed over by the window,
 * the settings snapshot and a fresh reading of the system. Each function builds and returns a
 * record of its own and keeps no state, so they can be called in any order.
 */
#include "diag/report/report_head.h"

#include "diag/probes/system_probes.h"
#include "diag/report_values.h"
#include "utils/build_info.h"
#include "utils/system_facts.h"

namespace brilvane {

Json diag_app_record(const DiagHostFacts& facts) {
  Json app = Json::object();
  app["name"] = APP_NAME;
  app["version"] = APP_VERSION;
  app["build_date"] = BUILD_DATE;
  app["variant"] = facts.build_variant;
  app["machine_id"] = facts.machine_id;
  return app;
}

Json diag_platform_record(const DiagHostFacts& facts) {
  // One reading serves all the system fields below, so they belong to the same moment.
  const SystemFacts system = read_system_facts();
  Json platform = Json::object();
  platform["system"] = system.os_system;
  platform["release"] = system.os_release;
  platform["version"] = system.os_version;
  platform["machine"] = system.os_machine;
  platform["cpp_runtime"] = system.runtime_version;
  platform["qt_build"] = facts.qt_build_version;
  platform["qt"] = facts.qt_version;
  platform["cpu_count"] = system.cpu_logical_count.value_or(0);
  platform["windows_process_handles"] = diag_process_handle_count();
  return platform;
}

Json diag_runtime_head(bool controller_running, const Json& snapshot, bool runtime_log_enabled) {
  // Gives a copy of the value, or null when the key is missing or the snapshot is no object; at()
  // alone would throw in both cases.
  const auto from_snapshot = [&snapshot](const char* key) {
    return snapshot.is_object() && snapshot.contains(key) ? snapshot.at(key) : Json();
  };
  Json runtime = Json::object();
  runtime["controller_running"] = controller_running;
  runtime["main_mode"] = from_snapshot("main_mode");
  runtime["active_group"] = from_snapshot("active_group");
  runtime["capture_source"] = from_snapshot("capture_source");
  runtime["display_index"] = from_snapshot("display_index");
  runtime["debug_console"] = is_set(from_snapshot("debug_console"));
  runtime["runtime_log_enabled"] = runtime_log_enabled;
  return runtime;
}

Json diag_settings_record(const Json& snapshot) { return object_at(snapshot, "ui_context"); }

}  // namespace brilvane
