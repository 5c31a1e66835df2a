#pragma once
// A process facility for tests: records every start and every end, lists a process table the
// test fills in, and lets the test decide when started children exit. Not locked: the transport may
// call it from its own thread, so a test reads the records only while that thread is idle.
#include <functional>
#include <memory>
#include <vector>

#include "platform/process_control.h"

namespace brilvane::testing {

class FakeProcessControl : public ProcessControl {
 public:
  // Runs on each start (for example to bring up a test server on the port).
  std::function<void(const ProcessStartRequest&)> on_start;
  bool refuse_start = false;        // start() throws as if the program could not be run
  bool children_exit_at_once = false;
  unsigned uid = 1000;
  std::vector<ProcessEntry> table;

  std::vector<ProcessStartRequest> starts;
  std::vector<int> ended;

  std::unique_ptr<ChildProcess> start(const ProcessStartRequest& request) override;
  std::vector<ProcessEntry> list_processes() override { return table; }
  bool end_process(int pid) override;
  unsigned current_user_id() override { return uid; }
  // Marks every child started so far as exited.
  void exit_children();

 private:
  std::vector<std::shared_ptr<bool>> exit_flags_;
};

}  // namespace brilvane::testing
