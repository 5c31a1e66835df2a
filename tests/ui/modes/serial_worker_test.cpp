// The window's serial worker: jobs run one at a time off the GUI thread in their order, their
// result steps run on the GUI thread, a job's exception reaches the delivery, and `finish` drops
// what is not yet begun or delivered.
#include "ui/modes/serial_worker.h"

#include <gtest/gtest.h>

#include <QObject>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "ui/application_child.h"
#include "ui/child_checks.h"
#include "ui/window/window_fixture.h"

namespace brilvane {
namespace {

TEST(SerialWorker, RunsJobsInOrderOffTheGuiThreadAndTheirResultsOnIt) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    QObject context;
    std::vector<std::string> delivered;
    std::vector<std::string> errors;
    SerialWorker worker(&context, [&](const char* what, const SerialWorker::ResultStep& step) {
      delivered.emplace_back(what);
      try {
        step();
      } catch (const std::exception& error) {
        errors.emplace_back(error.what());
      }
    });
    const std::thread::id gui = std::this_thread::get_id();
    std::atomic<int> running = 0, overlaps = 0, off_gui = 0;
    std::vector<int> results;
    for (int i = 0; i < 3; ++i)
      worker.post("job", [&, i]() -> SerialWorker::ResultStep {
        if (++running > 1) ++overlaps;
        if (std::this_thread::get_id() != gui) ++off_gui;
        std::this_thread::yield();
        --running;
        return [&, i] {
          check(std::this_thread::get_id() == gui, "result on the GUI thread");
          results.push_back(i);
        };
      });
    worker.post("failing", []() -> SerialWorker::ResultStep { throw std::runtime_error("no device"); });
    worker.post("nothing to do", []() -> SerialWorker::ResultStep { return {}; });
    check(worker.busy(), "busy while jobs are outstanding");
    test::process_until(5000, [&] { return !worker.busy(); });
    check(results == std::vector<int>{0, 1, 2} && overlaps == 0 && off_gui == 3, "in order, one at a time, off GUI");
    check(errors == std::vector<std::string>{"no device"}, "the job's exception thrown in the delivery");
    check(delivered == std::vector<std::string>{"job", "job", "job", "failing"}, "an empty step is not delivered");
    return check.failures();
  });
}

TEST(SerialWorker, FinishWaitsForTheRunningJobAndDropsItsResult) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    QObject context;
    int steps = 0;
    SerialWorker worker(&context, [&](const char*, const SerialWorker::ResultStep& step) { step(); });
    std::atomic<bool> started = false, finishing = false, ended = false, late_ran = false;
    worker.post("slow", [&]() -> SerialWorker::ResultStep {
      started = true;
      while (!finishing) std::this_thread::yield();  // still running when the owner finishes
      ended = true;
      return [&] { ++steps; };
    });
    while (!started) std::this_thread::yield();
    finishing = true;
    worker.finish();
    check(ended, "finish waited for the running job");
    worker.post("late", [&]() -> SerialWorker::ResultStep {
      late_ran = true;
      return [&] { ++steps; };
    });
    test::process_for(50);
    check(steps == 0 && !late_ran && !worker.busy(), "no result after finish, no later job either");
    return check.failures();
  });
}

}  // namespace
}  // namespace brilvane
