// The window's serial worker: jobs run one at a time off the GUI thread in their order, their
// result steps run on the GUI thread, a job's exception reaches the delivery, `finish` drops what
// is not yet begun or delivered, and a job that does not return is left to the process' end.
#include "ui/modes/serial_worker.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QEvent>
#include <QObject>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "support/eventually.h"
#include "support/temp_folder.h"
#include "ui/application_child.h"
#include "ui/child_checks.h"
#include "ui/window/window_fixture.h"
#include "utils/left_to_process_end.h"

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

// Counts the queued calls that reach it.
class CountingContext : public QObject {
 public:
  int meta_calls = 0;
  bool event(QEvent* event) override {
    if (event->type() == QEvent::MetaCall) ++meta_calls;
    return QObject::event(event);
  }
};

// A job inside a call that never returns, as a sound library opening a FIFO that no program
// writes: `finish` gives up on it at its deadline instead of waiting for good, tells it, and the
// job, let go once the worker is gone, delivers nothing.
TEST(SerialWorker, FinishLeavesAJobThatDoesNotReturnToTheProcessEnd) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    ::alarm(30);  // a finish that waits for good ends the child instead of the suite
    test::ChildChecks check;
    const test::TempFolder folder;
    const std::string fifo = (folder / "client.conf").string();
    check(::mkfifo(fifo.c_str(), 0600) == 0, "FIFO made");
    CountingContext context;
    std::atomic<bool> opening = false;
    auto delivered = std::make_shared<std::atomic<int>>(0);
    auto worker = std::make_unique<SerialWorker>(&context, [delivered](const char*, const SerialWorker::ResultStep&) {
      ++*delivered;
    });
    auto returned = std::make_shared<std::atomic<bool>>(false);
    // Held by the job and its result step alone: once it is gone, the thread has let go of the step,
    // or a delivery of it was queued and has had its turn.
    auto step_token = std::make_shared<int>(0);
    const std::weak_ptr<int> step_held = step_token;
    worker->post("reading the client configuration",
                 [&opening, returned, fifo, step_token]() -> SerialWorker::ResultStep {
                   opening = true;
                   const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);  // waits for a writer
                   if (fd >= 0) ::close(fd);
                   *returned = true;
                   return [step_token] {};
                 });
    step_token.reset();
    while (!opening) std::this_thread::yield();
    const int left_before = work_left_to_process_end();
    const auto asked = std::chrono::steady_clock::now();
    worker->finish(asked + std::chrono::milliseconds(200));
    const double waited_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    check(waited_s >= 0.2, "waited until the deadline");
    check(work_left_to_process_end() == left_before + 1, "the job is told as left to the process' end");
    worker.reset();
    // The call returns at last: the thread ends on its own, touching nothing of the worker's.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    check(writer >= 0, "the job let go");
    ::close(writer);
    check(test::eventually([&] { return returned->load(); }, std::chrono::seconds(20)), "the call returned");
    check(test::process_until(20000, [&] { return step_held.expired(); }), "the job's result step was let go");
    check(context.meta_calls == 0, "a job left to the process' end posts nothing to the context");
    check(*delivered == 0, "a job left to the process' end delivers nothing");
    return check.failures();
  });
}

}  // namespace
}  // namespace brilvane
