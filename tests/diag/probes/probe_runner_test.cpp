// The probe runner with real threads: results, time-outs, errors, what an abandoned step keeps
// alive, and that the runner's end waits for it.
#include "diag/probes/probe_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/eventually.h"
#include "support/heap_mutex.h"

namespace brilvane {
namespace {

// A step waits at the gate until the test opens it.
class Gate {
 public:
  // The flag is set under the mutex, so a waiter between its check and its sleep cannot miss the
  // wake-up. The gate never closes again: one call frees every step at it and lets later ones
  // straight through.
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return open_; });
  }

 private:
  test::HeapMutex<> mutex_;
  // The _any variant is needed because std::condition_variable only works with a
  // std::unique_lock<std::mutex>.
  std::condition_variable_any cv_;
  bool open_ = false;
};

// Its reason already reads "timeout", so that field says nothing about what happened; the tests
// tell a time-out by the added "timeout" and "timeout_s" fields, and an error by "error".
const Json TIMEOUT_FALLBACK = {{"skipped", true}, {"reason", "timeout"}};

// An empty object, null and an empty array are results like any other and must not be taken for a
// missing one.
TEST(ProbeRunner, ReturnsTheStepsOwnResultWhateverItIs) {
  ProbeRunner runner;
  for (const Json& result : {Json{{"a", 1}}, Json::object(), Json(), Json::array()}) {
    EXPECT_EQ(runner.run_with_timeout([result] { return result; }, 2.0, TIMEOUT_FALLBACK), result) << result.dump();
  }
}

TEST(ProbeRunner, AStepPastItsLimitGivesAMarkedCopyAndKeepsWhatItUsesAlive) {
  ProbeRunner runner;
  auto gate = std::make_shared<Gate>();
  auto resource = std::make_shared<std::vector<int>>(1000, 7);
  std::weak_ptr<std::vector<int>> watch = resource;
  auto finished = std::make_shared<std::atomic<bool>>(false);

  // The step holds its own shared_ptr copies, since it goes on after this call has returned.
  const Json result = runner.run_with_timeout(
      [gate, resource, finished] {
        gate->wait();
        finished->store((*resource)[999] == 7);
        return Json{{"late", true}};
      },
      0.2, TIMEOUT_FALLBACK);
  EXPECT_EQ(result.dump(), R"({"skipped":true,"reason":"timeout","timeout":true,"timeout_s":0.2})");

  // With the test's reference gone, only the abandoned step's copy can keep the vector alive.
  resource.reset();
  EXPECT_FALSE(watch.expired()) << "the abandoned step still owns what it captured";
  gate->open();
  // The release happens on the step's thread, so it has to be polled for. The step stores finished
  // before its captures are destroyed, so an expired watch means the flag is already set.
  EXPECT_TRUE(test::eventually([&] { return watch.expired(); })) << "released when the step ended";
  EXPECT_TRUE(finished->load()) << "the step ran to its end on valid state";
}

TEST(ProbeRunner, ReportsTheLimitAsPassedNotAsWaited) {
  ProbeRunner runner;
  auto gate = std::make_shared<Gate>();
  const auto blocked = [gate] {
    gate->wait();
    return Json::object();
  };
  // Compared as text, because as numbers 0.0 and 0 would be equal and a limit turned into an
  // integer would go unnoticed.
  EXPECT_EQ(runner.run_with_timeout(blocked, 0.0, TIMEOUT_FALLBACK)["timeout_s"].dump(), "0.0");
  EXPECT_EQ(runner.run_with_timeout(blocked, -5.0, TIMEOUT_FALLBACK)["timeout_s"].dump(), "-5.0");
  // The double nearest to 2.675 lies just below it, so rounding to two places gives 2.67 and not
  // 2.68.
  EXPECT_EQ(runner.run_with_timeout(blocked, 2.675, TIMEOUT_FALLBACK)["timeout_s"], 2.67);
  gate->open();
}

TEST(ProbeRunner, AFallbackThatHoldsTimeoutKeepsItsPlace) {
  ProbeRunner runner;
  const Json fallback = {{"timeout", true}, {"a", 1}};
  auto gate = std::make_shared<Gate>();
  const Json timed_out = runner.run_with_timeout(
      [gate] {
        gate->wait();
        return Json();
      },
      0.1, fallback);
  gate->open();
  // The existing key is overwritten where it stands, so "timeout" stays ahead of "a" and only
  // "timeout_s" is appended.
  EXPECT_EQ(timed_out.dump(), R"({"timeout":true,"a":1,"timeout_s":0.1})");

  // On the error path the "timeout" in the output is the fallback's own; the runner adds just the
  // error text.
  const Json failed = runner.run_with_timeout([]() -> Json { throw std::runtime_error("boom"); }, 2.0, fallback);
  EXPECT_EQ(failed.dump(), R"({"timeout":true,"a":1,"error":"runtime_error: boom"})");
}

TEST(ProbeRunner, AnErrorBecomesTheErrorTextOfACopy) {
  ProbeRunner runner;
  const Json empty_message =
      runner.run_with_timeout([]() -> Json { throw std::runtime_error(""); }, 2.0, TIMEOUT_FALLBACK);
  EXPECT_EQ(empty_message.dump(), R"({"skipped":true,"reason":"timeout","error":"runtime_error: "})");
  const Json typed = runner.run_with_timeout([]() -> Json { throw std::invalid_argument("bad"); }, 2.0, Json::object());
  EXPECT_EQ(typed.dump(), R"({"error":"invalid_argument: bad"})");
  // An int is not derived from std::exception, so there is no message to report and no "error"
  // field is added.
  const Json foreign = runner.run_with_timeout([]() -> Json { throw 42; }, 2.0, TIMEOUT_FALLBACK);
  EXPECT_EQ(foreign, TIMEOUT_FALLBACK) << "a failure that is no ordinary error gives the fallback itself";
}

TEST(ProbeRunner, AFallbackThatIsNoRecordComesBackUnmarked) {
  ProbeRunner runner;
  auto gate = std::make_shared<Gate>();
  // An array and null have no fields to mark, so a time-out and an error both give them back as
  // they are.
  for (const Json& fallback : {Json::array({1, 2}), Json()}) {
    EXPECT_EQ(runner.run_with_timeout(
                  [gate] {
                    gate->wait();
                    return Json::object();
                  },
                  0.1, fallback),
              fallback);
    EXPECT_EQ(runner.run_with_timeout([]() -> Json { throw std::runtime_error("x"); }, 2.0, fallback), fallback);
  }
  // The runner's destructor waits for abandoned steps, so the gate must open before the scope ends
  // or the test would hang.
  gate->open();
}

TEST(ProbeRunner, RunsStepsFromSeveralThreadsAtOnce) {
  ProbeRunner runner;
  std::vector<std::thread> callers;
  // Sized before the threads start: each writes only its own element and the vector never
  // reallocates under them.
  std::vector<Json> results(8);
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&runner, &results, i] {
      results[i] = runner.run_with_timeout([i] { return Json(i); }, 5.0, TIMEOUT_FALLBACK);
    });
  }
  for (std::thread& caller : callers) caller.join();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(results[i], i);
}

TEST(ProbeRunner, StoppingEndsTheWaitAtOnceAndStartsNoFurtherStep) {
  ProbeRunner runner;
  auto gate = std::make_shared<Gate>();
  Json waited;
  std::thread caller([&] {
    waited = runner.run_with_timeout(
        [gate] {
          gate->wait();
          return Json::object();
        },
        600.0, TIMEOUT_FALLBACK);
  });
  // This may run before or after the caller has begun its wait; the result expected below is the
  // same either way.
  runner.stop_waiting();
  caller.join();  // long before the limit
  EXPECT_EQ(waited.dump(), R"({"skipped":true,"reason":"timeout","timeout":true,"timeout_s":600.0})");

  bool started = false;
  // Once stopped, the runner answers with the time-out marking without running the step, which
  // started would reveal.
  const Json later = runner.run_with_timeout(
      [&started] {
        started = true;
        return Json::object();
      },
      5.0, TIMEOUT_FALLBACK);
  EXPECT_FALSE(started);
  EXPECT_TRUE(later["timeout"].get<bool>());
  EXPECT_TRUE(runner.stopping());
  gate->open();
}

TEST(ProbeRunner, ItsEndWaitsForTheStepsItAbandoned) {
  auto gate = std::make_shared<Gate>();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::thread opener;
  {
    ProbeRunner runner;
    runner.run_with_timeout(
        [gate, ended] {
          gate->wait();
          ended->store(true);
          return Json();
        },
        0.1, TIMEOUT_FALLBACK);
    // The runner's destructor blocks this thread at the closing brace, so another thread has to
    // open the gate. The flag is read after that brace, when the abandoned step must have ended.
    opener = std::thread([gate] { gate->open(); });
  }
  opener.join();
  EXPECT_TRUE(ended->load());
}

}  // namespace
}  // namespace brilvane
