#include "diag/probes/probe_target.h"

#include <utility>

namespace brilvane {

ProbeTarget::ProbeTarget(std::shared_ptr<AppController> controller)
    : controller_(std::move(controller)), traces_(controller_->on_trace), overrides_(*controller_) {}

void flush_hid_output(AppController& controller) noexcept {
  try {
    controller.clear_pending_hid_output();
  } catch (...) {
  }
  try {
    controller.forget_ambient_mode_signature();
  } catch (...) {
  }
}

}  // namespace brilvane
