/*
 * Runs run_elevation_step against a scripted system and compares its outcome and the order of the
 * actions it asked for. A test sets fields of a ScriptedSystem, calls facilities() for callbacks
 * bound to that object, and hands them to the step. The callbacks record relaunches, boxes and
 * restarts, and the clock moves only when the step sleeps, so a wait of minutes costs no real
 * time. Set force_admin before calling facilities(), which copies its value; the other scripted
 * fields are read when a callback runs.
 */
#include <gtest/gtest.h>

#include "app/startup/elevation_step.h"

namespace brilvane {
namespace {

// A scripted system: every facility records its use.
struct ScriptedSystem {
  bool feature = true;
  bool admin = false;
  bool driver = false;
  std::optional<std::string> force_admin;
  bool relaunch_accepted = true;
  bool answer_yes = true;
  bool ask_fails = false;
  Status launch{true, "started"};
  int driver_appears_on_test = 0;  // 0: never
  bool restart_fails = false;

  int driver_tests = 0;
  std::vector<std::string> events;
  std::vector<std::string> relaunch_args, restart_args;
  std::chrono::steady_clock::time_point now{};

  // A system that can hold the driver, so every branch of the step is reachable.
  ElevationFacilities facilities() {
    // The callbacks capture this, so the ScriptedSystem must outlive the returned object and must
    // not be moved or copied in its place.
    ElevationFacilities f;
    f.driver_possible = true;
    f.pawnio_feature_enabled = [this] { return feature; };
    f.is_admin = [this] { return admin; };
    f.has_pawnio = [this] {
      // Counted before the answer is given: with driver_appears_on_test = 2 the first test says
      // false, the second and later ones say true. A set driver field answers true from the first
      // test.
      ++driver_tests;
      return driver || (driver_appears_on_test && driver_tests >= driver_appears_on_test);
    };
    f.force_admin = force_admin;
    f.relaunch_as_admin = [this](const std::vector<std::string>& args) {
      events.push_back("relaunch");
      relaunch_args = args;
      return relaunch_accepted;
    };
    f.launch_installer = [this] { events.push_back("launch"); return launch; };
    f.ask_install = [this] {
      // Recorded before the possible throw, so a box that could not be shown still appears in the
      // events. The restart callback keeps the same order.
      events.push_back("ask");
      if (ask_fails) throw std::runtime_error("no display");
      return answer_yes;
    };
    f.show_driver_installed = [this] { events.push_back("installed box"); };
    f.show_driver_not_detected = [this] { events.push_back("not detected box"); };
    f.restart = [this](const std::vector<std::string>& args) {
      events.push_back("restart");
      restart_args = args;
      if (restart_fails) throw std::runtime_error("cannot start");
    };
    f.now = [this] { return now; };
    f.sleep = [this](std::chrono::milliseconds pause) { now += pause; };
    return f;
  }
};

const std::vector<std::string> ARGS{"--headless", "--seconds", "5"};

TEST(ElevationStep, DecisionTable) {
  struct Case {
    const char* name;
    std::function<void(ScriptedSystem&)> setup;
    bool elevated;
    ElevationOutcome outcome;
    std::vector<std::string> events;
  };
  // The step tests for the driver once before it asks, so a driver that appears on test 6 is found
  // by the fifth test of the wait that follows the launch. The force value counts with blanks
  // around it (" 1 ") but not as "01", so it is compared as text, not as a number. In the last
  // case the wait runs to its deadline on the scripted clock.
  const std::vector<Case> cases = {
      {"lite variant", [](auto& s) { s.feature = false; }, false, ElevationOutcome::continue_start, {}},
      {"driver installed, relaunch accepted", [](auto& s) { s.driver = true; }, false,
       ElevationOutcome::end_process, {"relaunch"}},
      {"driver installed, relaunch declined",
       [](auto& s) { s.driver = true; s.relaunch_accepted = false; }, false,
       ElevationOutcome::continue_start, {"relaunch"}},
      {"driver missing, no force", [](auto&) {}, false, ElevationOutcome::continue_start, {}},
      {"force with blanks", [](auto& s) { s.force_admin = " 1 "; }, false, ElevationOutcome::end_process,
       {"relaunch"}},
      {"force 01 does not count", [](auto& s) { s.force_admin = "01"; }, false,
       ElevationOutcome::continue_start, {}},
      {"elevated copy never relaunches", [](auto& s) { s.driver = true; }, true,
       ElevationOutcome::continue_start, {}},
      {"admin with driver", [](auto& s) { s.admin = true; s.driver = true; }, false,
       ElevationOutcome::continue_start, {}},
      {"admin answers no", [](auto& s) { s.admin = true; s.answer_yes = false; }, false,
       ElevationOutcome::continue_start, {"ask"}},
      {"box cannot be shown", [](auto& s) { s.admin = true; s.ask_fails = true; }, false,
       ElevationOutcome::continue_start, {"ask"}},
      {"installed on the fifth test",
       [](auto& s) { s.admin = true; s.driver_appears_on_test = 6; }, false, ElevationOutcome::end_process,
       {"ask", "launch", "installed box", "restart"}},
      {"restart fails: this copy goes on",
       [](auto& s) { s.admin = true; s.driver_appears_on_test = 3; s.restart_fails = true; }, false,
       ElevationOutcome::continue_start, {"ask", "launch", "installed box", "restart"}},
      {"no installer: no wait",
       [](auto& s) { s.admin = true; s.launch = {false, "installer_not_found"}; }, false,
       ElevationOutcome::continue_start, {"ask", "launch", "not detected box"}},
      {"never detected", [](auto& s) { s.admin = true; }, false, ElevationOutcome::continue_start,
       {"ask", "launch", "not detected box"}},
  };
  for (const auto& c : cases) {
    // A new system for each case, since the events, the test count and the clock carry over
    // between runs.
    ScriptedSystem system;
    c.setup(system);
    EXPECT_EQ(run_elevation_step(ARGS, c.elevated, system.facilities()), c.outcome) << c.name;
    // Compares the whole list, so an extra action or a changed order fails as well as a missing
    // one.
    EXPECT_EQ(system.events, c.events) << c.name;
  }
}

// Linux has no such driver: an administrator without it, with the feature on (as a missing variant
// file leaves it) or forced, is neither asked nor relaunched.
TEST(ElevationStep, ASystemWithoutTheDriverNeverAsks) {
  for (const bool admin : {true, false}) {
    ScriptedSystem system;
    system.admin = admin;
    system.force_admin = "1";
    ElevationFacilities facilities = system.facilities();
    // facilities() sets this to true for the other tests; a default-constructed object brings back
    // the value the build itself uses.
    facilities.driver_possible = ElevationFacilities{}.driver_possible;
    EXPECT_FALSE(facilities.driver_possible) << "this build serves Linux";
    EXPECT_EQ(run_elevation_step(ARGS, false, facilities), ElevationOutcome::continue_start);
    // The message is evaluated only when the check fails, that is, when events has an element, so
    // front() is never called on an empty vector here.
    EXPECT_TRUE(system.events.empty()) << "admin " << admin << ": " << system.events.front();
  }
}

TEST(ElevationStep, RelaunchKeepsTheArgumentsAndRestartDropsElevated) {
  ScriptedSystem system;
  system.driver = true;
  run_elevation_step(ARGS, false, system.facilities());
  EXPECT_EQ(system.relaunch_args, ARGS);

  ScriptedSystem admin;
  admin.admin = true;
  // Test 1 fails and leads to the question and the launch; test 2, the first of the wait, succeeds
  // and leads to the restart.
  admin.driver_appears_on_test = 2;
  // The flag stands at both ends of the list to show that each occurrence is dropped, not just the
  // first.
  run_elevation_step({"--elevated", "--headless", "--elevated"}, true, admin.facilities());
  EXPECT_EQ(admin.restart_args, (std::vector<std::string>{"--headless"}));
}

TEST(ElevationStep, WaitEndsAtTheDeadline) {
  ScriptedSystem system;
  system.admin = true;
  // The answer is yes and the launch succeeds, but the driver never appears, so only the deadline
  // can end the wait. The count below therefore pins both the length of the wait and the pause
  // between tests.
  run_elevation_step(ARGS, false, system.facilities());
  // One test before the step's own, then one per second until 180 s have passed.
  EXPECT_EQ(system.driver_tests, 1 + 180);
}

TEST(ElevationStep, AnErrorEndsTheStepQuietly) {
  ScriptedSystem system;
  auto facilities = system.facilities();
  // The return type is spelled out because a lambda that only throws would otherwise return void,
  // which does not fit a callback that yields a bool.
  facilities.is_admin = []() -> bool { throw std::runtime_error("rights query failed"); };
  EXPECT_EQ(run_elevation_step(ARGS, false, facilities), ElevationOutcome::continue_start);
}

}  // namespace
}  // namespace brilvane
