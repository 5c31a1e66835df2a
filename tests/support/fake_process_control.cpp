/*
 * Hands out children that run no program. Each child shares a heap flag with the process control
 * that started it, and exit_children() sets those flags, which turns has_exited() true.
 */
#include "support/fake_process_control.h"

#include <stdexcept>

namespace brilvane::testing {
namespace {

class FakeChild final : public ChildProcess {
 public:
  FakeChild(int pid, std::shared_ptr<bool> exited) : pid_(pid), exited_(std::move(exited)) {}
  int pid() const override { return pid_; }
  bool has_exited() override { return *exited_; }

 private:
  int pid_;
  std::shared_ptr<bool> exited_;
};

}  // namespace

std::unique_ptr<ChildProcess> FakeProcessControl::start(const ProcessStartRequest& request) {
  starts.push_back(request);
  if (refuse_start) throw std::runtime_error("start refused");
  auto exited = std::make_shared<bool>(children_exit_at_once);
  exit_flags_.push_back(exited);
  if (on_start) on_start(request);
  // The request is already in starts, so the first child gets pid 40001; a refused start uses up a
  // number too.
  return std::make_unique<FakeChild>(40000 + static_cast<int>(starts.size()), exited);
}

bool FakeProcessControl::end_process(int pid) {
  ended.push_back(pid);
  return true;
}

void FakeProcessControl::exit_children() {
  for (auto& flag : exit_flags_) *flag = true;
}

}  // namespace brilvane::testing
