#include "diag/probes/live_traces.h"

#include <algorithm>
#include <utility>

#include "diag/probes/probe_clock.h"
#include "diag/probes/probe_numbers.h"
#include "diag/probes/trace_rates.h"
#include "diag/probes/trace_values.h"

namespace brilvane {
namespace {

// Ends a sample under overrides: the fields go back first, then the output loop gets a moment to
// run under its own values again, on every way out.
class OverrideRestore {
 public:
  explicit OverrideRestore(OverrideLeases::Lease lease) : lease_(std::move(lease)) {}
  OverrideRestore(const OverrideRestore&) = delete;
  OverrideRestore& operator=(const OverrideRestore&) = delete;
  ~OverrideRestore() {
    lease_.release();
    probe_sleep(OVERRIDE_SETTLE_S);
  }

 private:
  OverrideLeases::Lease lease_;
};

}  // namespace

Json diag_trace_sample(double duration_s, std::vector<std::string> lines) {
  Json metrics = diag_trace_metrics(lines);
  Json sample = Json::object();
  sample["duration_s"] = round_decimals(duration_s, 3);
  sample["line_count"] = static_cast<int64_t>(lines.size());
  sample["lines"] = std::move(lines);
  sample["metrics"] = std::move(metrics);
  sample["effective_hz"] = diag_effective_hz_summary(sample);
  return sample;
}

Json collect_live_traces(ProbeTarget& target, double duration_s, int64_t max_lines) {
  std::vector<std::string> lines;
  {
    TraceTap::Borrow borrow = target.traces().borrow(max_lines);
    const double deadline = probe_clock_s() + std::max(MIN_TRACE_COLLECTION_S, duration_s);
    while (probe_clock_s() < deadline) probe_sleep(TRACE_COLLECTION_POLL_S);
    lines = borrow.finish();
  }
  return diag_trace_sample(duration_s, std::move(lines));
}

Json collect_live_traces_with_overrides(ProbeTarget& target, const Json& overrides,
                                        const OverrideSampleOptions& options) {
  OverrideRestore restore(target.overrides().apply(overrides));
  // Every name the leases accept is one of the flush set.
  if (!overrides.empty()) flush_hid_output(target.controller());
  probe_sleep(std::max(MIN_OVERRIDE_WARMUP_S, options.warmup_s));
  Json sample = collect_live_traces(target, options.duration_s, options.max_lines);
  sample["overrides"] = overrides;
  return sample;
}

}  // namespace brilvane
