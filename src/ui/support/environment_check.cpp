/*
 * Turns an environment report into texts for the user and runs the jobs that produce the report or
 * repair the environment. The notice and the help box both take their OpenRGB wording from
 * openrgb_absence, so the two agree on the cause. A request goes through ask_for to start_worker,
 * whose thread runs the job and then posts worker_ended to start a waiting job of the other kind.
 * A check also posts its report to maybe_show_env_notice, which shows it, drops it or parks it.
 * Parked reports come back through flush_startup_notices, which a timer calls again while
 * something still blocks a box.
 */
#include "ui/support/environment_check.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <exception>

#include "platform/process_control.h"
#include "transport/openrgb_server_files.h"
#include "ui/support/support_prompts.h"

namespace brilvane {

std::string controller_rule_command(const std::filesystem::path& program_folder) {
  std::string quoted = "'";
  // Inside single quotes a POSIX shell takes every other character literally, so spaces, dollar
  // signs and backslashes need no care. For the folder /opt/it's the quoted path becomes
  // '/opt/it'\''s/packaging/70-brilvane.rules'.
  for (const char c : (program_folder / CONTROLLER_RULE_FILE).string()) {
    // A quote in the path closes the quoted text, stands escaped, and opens it again.
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  quoted += "'";
  // The && keeps udev from being told to reload when the copy failed.
  return "cp " + quoted + " /etc/udev/rules.d/ && udevadm control --reload-rules";
}

QString fill_env_text(const QString& text, const TextTable& t, int openrgb_port) {
  return fill_placeholders(text, {{"port", QString::number(openrgb_port)},
                                  {"check_button", t.text("env_check", "Check Env")},
                                  {"repair_button", t.text("env_repair", "Repair Env")}});
}

// The first match wins: a report with both openrgb_port_no_answer and an address in
// openrgb_server_elsewhere gives no_answer. The first two tests check for an object themselves;
// the keys below are read directly, so the is_object test has to stay above them.
OpenRGBAbsence openrgb_absence(const Json& report) {
  if (openrgb_lookup_unanswered(report)) return OpenRGBAbsence::lookup_unanswered;
  if (openrgb_host_not_found(report)) return OpenRGBAbsence::host_not_found;
  if (!report.is_object()) return OpenRGBAbsence::not_running;
  if (truth_or(report, "openrgb_port_no_answer", false)) return OpenRGBAbsence::no_answer;
  if (truth_or(report, "openrgb_host_other_machine", false)) return OpenRGBAbsence::other_machine;
  // This case has no flag of its own: a non-empty address is the sign, and the same text later
  // fills {address}.
  if (!text_of(report.value("openrgb_server_elsewhere", Json(""))).empty()) return OpenRGBAbsence::elsewhere;
  return OpenRGBAbsence::not_running;
}

namespace {

// `text` with the server's host, the port and the address a server answers at elsewhere filled in.
QString fill_openrgb_place(const QString& text, const Json& report, const std::string& openrgb_host, int openrgb_port) {
  const std::string elsewhere = report.is_object() ? text_of(report.value("openrgb_server_elsewhere", Json(""))) : "";
  return fill_placeholders(text, {{"host", QString::fromStdString(openrgb_host)},
                                  {"port", QString::number(openrgb_port)},
                                  {"address", QString::fromStdString(elsewhere)}});
}

}  // namespace

std::optional<EnvNotice> _build_env_notice(const Json& report, const TextTable& t, bool openrgb_enabled,
                                           bool pawnio_enabled, int openrgb_port,
                                           const std::optional<std::string>& rule_command,
                                           const std::string& openrgb_host) {
  if (!report.is_object() || report.empty()) return std::nullopt;
  // A missing key counts as healthy in the tests below, while a missing is_windows counts as not
  // Windows. A report without it therefore gets no PawnIO or administrator line, and its advice is
  // the Linux one.
  const bool on_windows = truth_or(report, "is_windows", false);
  QStringList issues;
  if (pawnio_enabled && on_windows && !truth_or(report, "pawnio_installed", true))
    issues << t.text("env_issue_pawnio", "PawnIO driver is not installed");
  if (pawnio_enabled && on_windows && !truth_or(report, "is_admin", true))
    issues << t.text("env_issue_admin", "App is not running as administrator");
  const bool exe_found = truth_or(report, "openrgb_exe_found", true);
  const bool listening = truth_or(report, "openrgb_sdk_listening", true);
  const OpenRGBAbsence absence = openrgb_absence(report);
  // What the notice advises is a server start here: nothing to do where the host's name was not
  // looked up, its port gave no answer, it is another machine, or a server runs elsewhere here.
  const bool advice_due = !issues.isEmpty() || (openrgb_enabled && !listening && absence == OpenRGBAbsence::not_running);
  // advice_due is settled before this block adds its line, while the list holds PawnIO and
  // administrator lines at most. Computed after it, each OpenRGB cause would bring the advice to
  // start a server here, even for a server on another machine.
  if (openrgb_enabled && !listening) {
    const auto place = [&](const char* key, const char* fallback) {
      return fill_openrgb_place(t.text(key, fallback), report, openrgb_host, openrgb_port);
    };
    // There is no default: a new OpenRGBAbsence value would add no line here until it gets a case,
    // and a report with that problem alone could end without a notice.
    switch (absence) {
      case OpenRGBAbsence::lookup_unanswered:
        issues << place("env_issue_openrgb_lookup", "OpenRGB host name could not be looked up");
        break;
      case OpenRGBAbsence::host_not_found:
        issues << place("env_issue_openrgb_host_not_found", "OpenRGB host name does not exist");
        break;
      case OpenRGBAbsence::no_answer:
        issues << place("env_issue_openrgb_no_answer", "OpenRGB port does not answer");
        break;
      case OpenRGBAbsence::other_machine:
        issues << place("env_issue_openrgb_other_machine", "OpenRGB on another machine refused the connection");
        break;
      case OpenRGBAbsence::elsewhere:
        issues << place("env_issue_openrgb_elsewhere", "An OpenRGB SDK server answers at another address");
        break;
      case OpenRGBAbsence::not_running:
        // A server that answers needs no program of ours to start it.
        issues << (exe_found ? t.text("env_issue_openrgb_sdk", "OpenRGB SDK server not running or port not listening")
                             : t.text("env_issue_openrgb_exe", "OpenRGB executable path not found"));
        break;
    }
  }
  // The controller's device rule, while the controller cannot be opened, is advice of its own: a
  // user whose only problem is the access to the controller is told it too. Windows has no udev.
  const QString rule = !on_windows && rule_command
                           ? fill_placeholders(t.text("env_notice_udev_linux", ""),
                                               {{"command", QString::fromStdString(*rule_command)}})
                           : QString();
  // The device rule alone is enough for a notice; its body then holds just the rule text, without
  // the intro.
  if (issues.isEmpty() && rule.isEmpty()) return std::nullopt;

  // The parts come in the order intro and issues, actions, rule, with a blank line between them.
  // On Windows with the PawnIO driver missing and an OpenRGB host on another machine, the body has
  // two issue lines and still the actions, because the driver issue made advice_due true.
  QString body;
  if (!issues.isEmpty()) {
    body = t.text("env_notice_intro", "Environment issues detected:");
    for (const QString& issue : issues) body += "\n- " + issue;
    // The driver and administrator remedies are Windows ones; elsewhere the advice is an OpenRGB
    // server.
    const QString actions =
        fill_env_text(t.text(on_windows ? "env_notice_actions" : "env_notice_actions_linux", ""), t, openrgb_port);
    if (advice_due && !actions.isEmpty()) body += "\n\n" + actions;
  }
  if (!rule.isEmpty()) body += (body.isEmpty() ? "" : "\n\n") + rule;
  return EnvNotice{t.text("env_notice_title", "Environment Check"), body};
}

bool openrgb_help_due(const Json& report, bool openrgb_enabled) {
  if (!openrgb_enabled || !report.is_object() || report.empty()) return false;
  // A missing key counts as not listening here, the opposite of _build_env_notice, where it counts
  // as listening.
  if (truth_or(report, "openrgb_sdk_listening", false)) return false;
  // Where no start of ours is in question, whether our program is there does not matter.
  const OpenRGBAbsence absence = openrgb_absence(report);
  // A host name that was not looked up or does not exist is not among these causes, so such a
  // report is due only when the executable was found; openrgb_help_for_report then still explains
  // the name and not the program.
  return truth_or(report, "openrgb_exe_found", false) || absence == OpenRGBAbsence::no_answer ||
         absence == OpenRGBAbsence::other_machine || absence == OpenRGBAbsence::elsewhere;
}

bool openrgb_lookup_unanswered(const Json& report) {
  return report.is_object() && truth_or(report, "openrgb_lookup_unanswered", false);
}

bool openrgb_host_not_found(const Json& report) {
  return report.is_object() && truth_or(report, "openrgb_host_not_found", false);
}

bool openrgb_process_running(ProcessControl& processes) {
  try {
    const std::vector<ProcessEntry> table = processes.list_processes();
    return std::any_of(table.begin(), table.end(), [](const ProcessEntry& process) {
      return is_openrgb_server_name(process.executable_name) || is_openrgb_server_name(process.command_name);
    });
  } catch (...) {
    return false;
  }
}

EnvNotice openrgb_help_notice(const TextTable& t, bool openrgb_running, int openrgb_port) {
  return {t.text("openrgb_help_title", "OpenRGB Not Connected"),
          fill_env_text(t.text(openrgb_running ? "openrgb_help_body" : "openrgb_help_not_started", ""), t,
                        openrgb_port)};
}

namespace {

// The OpenRGB help box with the text `key`, naming the host, the port and the address elsewhere.
EnvNotice openrgb_help_naming(const TextTable& t, const char* key, const std::string& openrgb_host, int openrgb_port = 0,
                              const Json& report = Json::object()) {
  // The two host name boxes pass neither port nor report, so in their texts {port} would read 0
  // and {address} would be empty; such texts can name {host} only.
  return {t.text("openrgb_help_title", "OpenRGB Not Connected"),
          fill_openrgb_place(t.text(key, ""), report, openrgb_host, openrgb_port)};
}

}  // namespace

EnvNotice openrgb_lookup_notice(const TextTable& t, const std::string& openrgb_host) {
  return openrgb_help_naming(t, "openrgb_help_lookup", openrgb_host);
}

EnvNotice openrgb_host_not_found_notice(const TextTable& t, const std::string& openrgb_host) {
  return openrgb_help_naming(t, "openrgb_help_host_not_found", openrgb_host);
}

EnvNotice openrgb_help_for_report(const Json& report, const TextTable& t, bool openrgb_running,
                                  const std::string& openrgb_host, int openrgb_port) {
  switch (openrgb_absence(report)) {
    case OpenRGBAbsence::lookup_unanswered:
      return openrgb_lookup_notice(t, openrgb_host);
    case OpenRGBAbsence::host_not_found:
      return openrgb_host_not_found_notice(t, openrgb_host);
    case OpenRGBAbsence::no_answer:
      return openrgb_help_naming(t, "openrgb_help_no_answer", openrgb_host, openrgb_port, report);
    case OpenRGBAbsence::other_machine:
      return openrgb_help_naming(t, "openrgb_help_other_machine", openrgb_host, openrgb_port, report);
    case OpenRGBAbsence::elsewhere:
      return openrgb_help_naming(t, "openrgb_help_elsewhere", openrgb_host, openrgb_port, report);
    case OpenRGBAbsence::not_running:
      break;
  }
  return openrgb_help_notice(t, openrgb_running, openrgb_port);
}

EnvironmentCheck::EnvironmentCheck(Host host, bool openrgb_enabled, bool pawnio_enabled)
    : host_(std::move(host)), openrgb_enabled_(openrgb_enabled), pawnio_enabled_(pawnio_enabled) {}

EnvironmentCheck::~EnvironmentCheck() {
  // The worker uses this object's callbacks, lock and report, so it has to end before the members
  // go. A std::thread destroyed while joinable would also terminate the program, even if its job
  // had long finished.
  if (worker_.joinable()) worker_.join();
}

void EnvironmentCheck::check() {
  // This test also covers a check started by worker_ended. The repair has no such test and runs
  // with both features off.
  if (!openrgb_enabled_ && !pawnio_enabled_) return;
  ask_for(&EnvironmentCheck::run_check, "[env] check failed: ", CHECK_RUNNING, CHECK_AFTER_REPAIR);
}

void EnvironmentCheck::repair() {
  ask_for(&EnvironmentCheck::run_repair, "[repair] failed: ", REPAIR_RUNNING, REPAIR_AFTER_CHECK);
}

void EnvironmentCheck::ask_for(Job job, std::string failure, const char* running_line, const char* after_line) {
  if (running_.load()) {
    const bool same = running_job_ == job;
    // One slot is enough: during a check, two clicks on repair leave one repair waiting, and a
    // further check request only logs its line. If the worker clears its mark just after the test
    // above, the job is not lost, because worker_ended is posted after that and reads the slot
    // later on this thread.
    if (!same) follow_up_ = job;
    if (host_.append_debug_line) host_.append_debug_line(same ? running_line : after_line);
    return;
  }
  start_worker(job, std::move(failure));
}

void EnvironmentCheck::worker_ended() {
  // The slot is emptied before the calls below, since they may fill it again: a click between the
  // cleared mark and this call can already have started a new worker, and ask_for then puts the
  // job back to wait for that one. Emptying it afterwards would drop the job.
  const Job follow_up = std::exchange(follow_up_, nullptr);
  if (follow_up == &EnvironmentCheck::run_check) check();
  if (follow_up == &EnvironmentCheck::run_repair) repair();
}

void EnvironmentCheck::start_worker(Job job, std::string failure) {
  if (running_.load()) return;
  // The previous worker has cleared its mark and is about to end.
  if (worker_.joinable()) worker_.join();
  // Set before the thread exists. Set afterwards, it could overwrite the clearing done by a quick
  // worker, and running_ would then stay true with no worker left.
  running_.store(true);
  running_job_ = job;
  // The job and the prefix are captured by value because start_worker returns while the thread
  // still needs them; this stays valid through the join in the destructor.
  const auto run = [this, job, failure] {
    try {
      (this->*job)();
    } catch (const std::exception& e) {
      // An exception leaving a thread's function terminates the program, so a throw from the
      // logging itself is swallowed too.
      try {
        host_.enqueue_line(failure + e.what());
      } catch (...) {
      }
    } catch (...) {
      try {
        host_.enqueue_line(failure + "unknown error");
      } catch (...) {
      }
    }
    running_.store(false);
    // Posted after the mark is cleared, so what waited for the worker can start one of its own.
    QMetaObject::invokeMethod(this, [this] { worker_ended(); }, Qt::QueuedConnection);
  };
  try {
    worker_ = std::thread(run);
  } catch (const std::exception& e) {
    // No thread came to be, so nobody else would clear the mark. The message goes straight to the
    // debug lines, as this still runs on the GUI thread.
    running_.store(false);
    if (host_.append_debug_line) host_.append_debug_line(QString::fromStdString(failure) + e.what());
  }
}

void EnvironmentCheck::run_check() {
  // When the diagnosis throws, nothing below runs: the earlier report stays the last one, no
  // notice is posted, and start_worker logs the failure.
  const Json report = env_report_to_dict(host_.diagnose());
  store_report(report);
  host_.enqueue_line("[env] " + text_of(report.value("summary", Json(""))));
  // The report is copied into the call because this job has usually ended when it runs. It is
  // queued before worker_ended, so the notice is handled before a waiting repair is started.
  QMetaObject::invokeMethod(
      this, [this, report] { maybe_show_env_notice(report); }, Qt::QueuedConnection);
}

void EnvironmentCheck::run_repair() {
  // Errors the repair reports are part of a normal result and are logged after all its actions;
  // only a throw gives the failed line. The last report is left as it was, so it shows the state
  // before the repair until a new check.
  const EnvRepairResult result = host_.repair();
  for (const std::string& action : result.actions) host_.enqueue_line("[repair] action: " + action);
  for (const std::string& error : result.errors) host_.enqueue_line("[repair] error: " + error);
}

Json EnvironmentCheck::last_report() const {
  std::lock_guard lock(report_lock_);
  // The copy is complete before the lock is released, so the caller can read it while a worker
  // stores the next one.
  return last_report_;
}

void EnvironmentCheck::store_report(Json report) {
  std::lock_guard lock(report_lock_);
  last_report_ = std::move(report);
}

Json EnvironmentCheck::report_or_diagnose() {
  Json report = last_report();
  // An empty map means no report yet. The lock is not held during the diagnosis below, so other
  // readers are not held up by its time-outs.
  if (!report.empty()) return report;
  try {
    report = env_report_to_dict(host_.diagnose());
  } catch (const std::exception&) {
    return Json::object();
  }
  store_report(report);
  return report;
}

bool EnvironmentCheck::wait_for_open_box() { return wait_while(QApplication::activeModalWidget() != nullptr); }

bool EnvironmentCheck::wait_while(bool waiting) {
  if (!waiting) return false;
  // Both boxes share one timer, and a second wait while it is armed adds none.
  if (!box_retry_armed_) {
    box_retry_armed_ = true;
    QTimer::singleShot(BOX_RETRY_MS, this, [this] {
      // Cleared before the flush, because a box that still has to wait arms the timer again from
      // inside it.
      box_retry_armed_ = false;
      flush_startup_notices();
    });
  }
  return true;
}

void EnvironmentCheck::maybe_show_env_notice(const Json& report) {
  if (env_notice_shown_) return;
  // Whether the controller can be opened is asked only once a device scan has told it, so a
  // scan under way never gets the device rule advised for a controller it is about to open.
  const std::optional<bool> reachable = host_.controller_reachable ? host_.controller_reachable() : true;
  // The order matters: startup_ui_ready_ is tested first so that no timer is armed before the gate
  // opens, since its flush would open the gate early. The last test asks whether the answer is
  // known, not whether it is yes: none parks the report for another look after 250 ms, false goes
  // on and adds the rule command, true goes on without it.
  if (!startup_ui_ready_ || wait_for_open_box() || wait_while(!reachable)) {
    pending_env_notice_report_ = report;
    return;
  }
  const std::optional<EnvNotice> notice =
      _build_env_notice(report, host_.active_text(), openrgb_enabled_, pawnio_enabled_, host_.openrgb_port(),
                        *reachable ? std::nullopt : std::optional(controller_rule_command(host_.program_folder)),
                        host_.openrgb_host());
  // A report without a problem leaves the shown mark unset, so a later check can still bring the
  // notice.
  if (!notice) return;
  // Marked before the box opens, so a report that arrives while it is open cannot bring a second
  // one.
  env_notice_shown_ = true;
  host_.prompts->information(host_.parent, notice->title, notice->body);
}

void EnvironmentCheck::maybe_show_openrgb_help(const Json& report, bool openrgb_running) {
  if (!openrgb_enabled_ || openrgb_help_shown_) return;
  if (!startup_ui_ready_ || wait_for_open_box()) {
    pending_openrgb_help_report_ = report;
    // Kept with its report, so the later box describes the processes as they were when that report
    // was taken.
    pending_openrgb_running_ = openrgb_running;
    return;
  }
  // Asked only after the waits, so a parked report that is not due is dropped here at the retry,
  // and the box remains available for a later one.
  if (!openrgb_help_due(report, openrgb_enabled_)) return;
  openrgb_help_shown_ = true;
  const EnvNotice help = openrgb_help_for_report(report, host_.active_text(), openrgb_running, host_.openrgb_host(),
                                                 host_.openrgb_port());
  host_.prompts->information(host_.parent, help.title, help.body);
}

void EnvironmentCheck::flush_startup_notices() {
  startup_ui_ready_ = true;
  // Both slots are emptied before either box is tried, because the calls below may park their
  // report again; emptying them afterwards would lose it.
  const std::optional<Json> env_report = std::exchange(pending_env_notice_report_, std::nullopt);
  const std::optional<Json> help_report = std::exchange(pending_openrgb_help_report_, std::nullopt);
  if (env_report && !env_report->empty()) maybe_show_env_notice(*env_report);
  if (help_report && !help_report->empty()) maybe_show_openrgb_help(*help_report, pending_openrgb_running_);
}

}  // namespace brilvane
