#include "diag/probes/live_traces.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "diag/probes/probe_clock.h"
#include "utils/decimal_round.h"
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

Json diag_trace_sample(double duration_s, std::vector<std::string> lines, std::optional<StripSendCount> sends) {
  Json metrics = diag_trace_metrics(lines);
  Json sample = Json::object();
  sample["duration_s"] = round_decimals(duration_s, 3);
  sample["line_count"] = static_cast<int64_t>(lines.size());
  sample["lines"] = std::move(lines);
  sample["metrics"] = std::move(metrics);
  if (sends) {
    sample["ambient_sends"] = sends->sends;
    sample["ambient_send_span_s"] = round_decimals(sends->span_s, 3);
  }
  sample["effective_hz"] = diag_effective_hz_summary(sample);
  return sample;
}

namespace {

// The strip's send count when a collection starts, to count the sends it got meanwhile.
struct SendCountStart {
  uint64_t sends;
  double at_s;
};

SendCountStart send_count_now(const ProbeTarget& target) { return {target.controller().ambient_sends(), probe_clock_s()}; }

// Collects into `borrow` for max(0.5, duration_s) seconds and gives the receiver back.
Json finish_collection(ProbeTarget& target, TraceTap::Borrow borrow, SendCountStart start, double duration_s) {
  target.pause(std::max(MIN_TRACE_COLLECTION_S, duration_s));
  std::vector<std::string> lines = borrow.finish();
  const SendCountStart end = send_count_now(target);
  return diag_trace_sample(duration_s, std::move(lines),
                           StripSendCount{end.sends - start.sends, end.at_s - start.at_s});
}

}  // namespace

Json collect_live_traces(ProbeTarget& target, double duration_s, int64_t max_lines) {
  const SendCountStart start = send_count_now(target);
  return finish_collection(target, target.traces().borrow(max_lines), start, duration_s);
}

Json collect_live_traces_with_overrides(ProbeTarget& target, const Json& overrides,
                                        const OverrideSampleOptions& options) {
  OverrideRestore restore(target.overrides().apply(overrides));
  std::optional<TraceTap::Borrow> from_flush;
  const SendCountStart flush_start = send_count_now(target);
  if (options.collect_from_flush) from_flush.emplace(target.traces().borrow(options.max_lines));
  // Every name the leases accept is one of the flush set.
  if (!overrides.empty()) flush_hid_output(target.controller());
  target.pause(std::max(MIN_OVERRIDE_WARMUP_S, options.warmup_s));
  Json sample = from_flush ? finish_collection(target, std::move(*from_flush), flush_start, options.duration_s)
                           : collect_live_traces(target, options.duration_s, options.max_lines);
  sample["overrides"] = overrides;
  return sample;
}

}  // namespace brilvane
