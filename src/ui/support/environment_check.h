#pragma once
// The environment check of the window: the OpenRGB/PawnIO diagnosis runs on a worker thread, its
// summary goes to the debug lines, its dictionary form becomes the last report (which the
// feedback context reads), and the GUI thread is asked to show the environment notice. The notice
// and the OpenRGB help box are each shown at most once per run, neither before the window has
// been shown, and never over another modal box: one waits until the open one is answered (reports
// that arrive meanwhile wait, the latest one per box). The environment notice also waits until a
// device scan has told whether the light strip's controller can be opened. The repair button runs the repair (which may
// wait seconds for an OpenRGB server to start) on the worker and logs one line per action and per
// error; a click while a check runs is answered with a line and the repair follows the check.
//
// Threads: the worker calls `diagnose` or `repair` and `enqueue_line`, and posts the notice to the
// GUI thread; everything else runs on the GUI thread. At most one worker, check or repair, runs at
// a time. The last report is swapped and copied under its own lock. Destruction waits for a
// running worker (the diagnosis and the repair are bounded by their connection time-outs), so the
// worker never outlives the controller it calls.
#include <QObject>
#include <QString>
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "transport/openrgb_options.h"
#include "ui/text/text_table.h"
#include "utils/env_doctor.h"
#include "utils/json_convert.h"

class QWidget;

namespace brilvane {

class ProcessControl;
class SupportPrompts;

struct EnvNotice {
  QString title;
  QString body;
  friend bool operator==(const EnvNotice&, const EnvNotice&) = default;
};

// The device rule that lets a desktop user open the controller, below the program's folder (the
// build copies it there).
inline constexpr const char* CONTROLLER_RULE_FILE = "packaging/70-brilvane.rules";

// The root command that installs the device rule shipped in `program_folder` and has udev read it,
// the path quoted for a POSIX shell.
std::string controller_rule_command(const std::filesystem::path& program_folder);

// An environment text with what it names filled in as this window has it: the OpenRGB SDK port
// the window asks ("{port}") and the captions of the status bar's check and repair buttons in the
// language of `t` ("{check_button}", "{repair_button}").
QString fill_env_text(const QString& text, const TextTable& t, int openrgb_port);

// Why no OpenRGB server answered at the host, for a report whose port did not listen, as the
// report tells it: the host name could not be looked up (the name server did not answer, or knows
// no such name), the port gave no answer, another machine refused, a server answers at another of
// this machine's addresses, or this machine refused and none runs there (also what a report
// without these keys tells).
enum class OpenRGBAbsence { lookup_unanswered, host_not_found, no_answer, other_machine, elsewhere, not_running };
OpenRGBAbsence openrgb_absence(const Json& report);

// The notice for a report map, or none when it shows no problem (or is empty). The issues, in
// order: PawnIO driver and administrator rights (PawnIO on, on Windows), then the OpenRGB one (OpenRGB
// on) by why no server answered (openrgb_absence): the name server did not answer for the host
// name ("env_issue_openrgb_lookup"), or the name does not exist ("env_issue_openrgb_host_not_found"),
// the port gave no answer ("env_issue_openrgb_no_answer"), another machine refused
// ("env_issue_openrgb_other_machine"), a server answers at another address of this machine
// ("env_issue_openrgb_elsewhere", naming it), or, this machine refusing, the OpenRGB executable is
// missing or its SDK server is not running ("env_issue_openrgb_exe", "env_issue_openrgb_sdk"); each
// names `openrgb_host` and `openrgb_port` where it speaks of them. A key missing from the report
// never adds an issue. The closing advice is the system's own: "env_notice_actions" on Windows,
// "env_notice_actions_linux" elsewhere; it advises starting a server here, so only that last case
// (or a PawnIO issue) gets it. Away from Windows, `rule_command` (given only while the controller
// is not reachable) adds "env_notice_udev_linux" naming that command, and makes a notice of its
// own when the report shows no other problem.
std::optional<EnvNotice> _build_env_notice(const Json& report, const TextTable& t, bool openrgb_enabled,
                                           bool pawnio_enabled, int openrgb_port,
                                           const std::optional<std::string>& rule_command = std::nullopt,
                                           const std::string& openrgb_host = OpenRGBTransportOptions{}.host);

// True when the OpenRGB help box is due for this report: OpenRGB on and the SDK port not
// listening, and either the executable found (missing keys count as false) or no server start of
// ours in question (the port gave no answer, another machine refused, or a server answers
// elsewhere on this machine).
bool openrgb_help_due(const Json& report, bool openrgb_enabled);

// True when the report says the name server did not answer for the OpenRGB server's host name.
bool openrgb_lookup_unanswered(const Json& report);

// True when the report says the OpenRGB server's host name has no address.
bool openrgb_host_not_found(const Json& report);

// True when some process (of any user) runs an OpenRGB server program, by the name of its running
// image or of the program it was started as. A process table that cannot be read shows none.
// Reads the whole process table: not for the GUI thread.
bool openrgb_process_running(ProcessControl& processes);

// The OpenRGB help box: while an OpenRGB process runs, its SDK server must be off
// ("openrgb_help_body"); otherwise OpenRGB is installed and not started ("openrgb_help_not_started").
// Neither asks for a restart of this program, which looks for the server by itself; both name
// `openrgb_port`, the port the window asks.
EnvNotice openrgb_help_notice(const TextTable& t, bool openrgb_running, int openrgb_port);

// The OpenRGB help box where the server's host name could not be looked up
// ("openrgb_help_lookup", naming `openrgb_host`): nothing is known then of the server, so it gives
// no SDK-server advice.
EnvNotice openrgb_lookup_notice(const TextTable& t, const std::string& openrgb_host);

// The OpenRGB help box where the server's host name does not exist ("openrgb_help_host_not_found",
// naming `openrgb_host`): there is no server to reach there, so it gives no SDK-server advice.
EnvNotice openrgb_host_not_found_notice(const TextTable& t, const std::string& openrgb_host);

// The OpenRGB help box for the report, by why no server answered (openrgb_absence): the two
// above for a name that could not be looked up; "openrgb_help_no_answer" for a port that gave no
// answer (no SDK-server advice: nothing is known of a server there); "openrgb_help_other_machine"
// for another machine that refused (OpenRGB must run there, which this program cannot start);
// "openrgb_help_elsewhere" for a server that answers at another address of this machine (which
// address to set); openrgb_help_notice otherwise. Each names `openrgb_host` and `openrgb_port`
// where it speaks of them. None of them asks for a restart of this program.
EnvNotice openrgb_help_for_report(const Json& report, const TextTable& t, bool openrgb_running,
                                  const std::string& openrgb_host, int openrgb_port);

class EnvironmentCheck : public QObject {
  Q_OBJECT

 public:
  struct Host {
    std::function<EnvReport()> diagnose;                     // worker thread
    std::function<EnvRepairResult()> repair;                 // worker thread
    std::function<void(std::string line)> enqueue_line;      // any thread
    std::function<void(const QString& line)> append_debug_line;  // GUI thread
    std::function<const TextTable&()> active_text;           // GUI thread
    // Whether a light strip controller is open now, none while that is not known yet (no device
    // scan has ended, or one runs): the notice then waits for it (GUI thread; must not wait for
    // devices). And the program's folder, which holds the device rule. Without the first, the
    // rule is never advised.
    std::function<std::optional<bool>()> controller_reachable;
    std::filesystem::path program_folder;
    // Where the window asks for the server now, and the port it asks it on (the user may correct
    // them in the settings while the program runs). GUI thread.
    std::function<std::string()> openrgb_host = [] { return OpenRGBTransportOptions{}.host; };
    std::function<int()> openrgb_port = [] { return OpenRGBTransportOptions{}.port; };
    SupportPrompts* prompts = nullptr;
    QWidget* parent = nullptr;  // the boxes' parent
  };

  EnvironmentCheck(Host host, bool openrgb_enabled, bool pawnio_enabled);
  ~EnvironmentCheck() override;

  // Starts one check unless both features are off. While a repair runs, the debug line
  // CHECK_AFTER_REPAIR says so and the check starts when the repair has ended; while a check runs,
  // CHECK_RUNNING says so and nothing more happens.
  void check();
  bool running() const { return running_.load(); }
  // True while a check or a repair runs, or one waits to follow the one that runs. GUI thread.
  bool busy() const { return running_.load() || follow_up_ != nullptr; }
  // Starts the repair on the worker; it logs "[repair] action: …" and "[repair] error: …" lines,
  // and "[repair] failed: …" when the repair throws. While a check runs, the debug line
  // REPAIR_AFTER_CHECK says so and the repair starts when the check has ended; while a repair runs,
  // REPAIR_RUNNING says so and nothing more happens.
  void repair();

  // The last report map (a copy; {} before the first report). Any thread.
  Json last_report() const;
  // Replaces the last report. Any thread.
  void store_report(Json report);
  // The last report; when there is none yet, a diagnosis run now on the calling thread, whose
  // report becomes the last one. {} when that diagnosis fails (the next call tries again). The
  // feedback context reads the report this way.
  Json report_or_diagnose();

  void maybe_show_env_notice(const Json& report);
  // `openrgb_running`: whether an OpenRGB process ran when the report was taken. Where the report
  // says the server's host name could not be looked up, or does not exist, the box says that instead.
  void maybe_show_openrgb_help(const Json& report, bool openrgb_running);
  // 800 ms after the first show: opens the gate and shows what waited.
  void flush_startup_notices();

  // How often a box that waits for an open one looks again.
  static constexpr int BOX_RETRY_MS = 250;
  static constexpr const char* REPAIR_AFTER_CHECK =
      "[repair] waiting for the environment check to finish; the repair follows it";
  static constexpr const char* REPAIR_RUNNING = "[repair] a repair is already running";
  static constexpr const char* CHECK_AFTER_REPAIR =
      "[env] waiting for the repair to finish; the environment check follows it";
  static constexpr const char* CHECK_RUNNING = "[env] an environment check is already running";

 private:
  using Job = void (EnvironmentCheck::*)();
  // Runs `job` on the worker (see start_worker); while the worker runs, says so with
  // `running_line` when it runs the same job, else with `after_line`, and starts `job` when the
  // worker has ended.
  void ask_for(Job job, std::string failure, const char* running_line, const char* after_line);
  // Runs `job` on the worker unless one runs; a failure is logged as `failure` + its message.
  // When the worker has ended, `worker_ended` runs on the GUI thread.
  void start_worker(Job job, std::string failure);
  void worker_ended();
  void run_check();
  void run_repair();
  // True while another modal box is open; the waiting boxes are then shown once it is gone.
  bool wait_for_open_box();
  // True when `waiting`; the waiting boxes are then looked at again a little later.
  bool wait_while(bool waiting);

  Host host_;
  const bool openrgb_enabled_;
  const bool pawnio_enabled_;
  std::atomic<bool> running_{false};
  Job running_job_ = nullptr;        // the worker's job while running_ (GUI thread)
  Job follow_up_ = nullptr;          // asked for while the other job ran; starts after it (GUI thread)
  std::thread worker_;
  mutable std::mutex report_lock_;
  Json last_report_ = Json::object();
  bool env_notice_shown_ = false;
  bool openrgb_help_shown_ = false;
  bool startup_ui_ready_ = false;
  bool box_retry_armed_ = false;
  std::optional<Json> pending_env_notice_report_;
  std::optional<Json> pending_openrgb_help_report_;
  bool pending_openrgb_running_ = false;
};

}  // namespace brilvane
