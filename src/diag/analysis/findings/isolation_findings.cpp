// Findings on the isolation tests: the conclusions drawn from them, and what their trace counts show
// where no conclusion says it already.
#include <string>

#include "diag/analysis/finding_predicates.h"
#include "diag/analysis/findings/finding.h"
#include "diag/analysis/findings/findings_context.h"
#include "diag/report_values.h"

namespace brilvane {

namespace {

// Turns one conclusion into at most one finding. The name selects the branch, and
// hid_path_confirmed also needs the result "yes" or "partial"; other names or results add nothing.
// Only one branch can run, so each may move detail away.
void add_conclusion_finding(FindingsContext& context, const Json& conclusion) {
  const std::string name = text_at(conclusion, "name");
  const std::string result = text_at(conclusion, "result");
  std::string detail = text_at(conclusion, "detail");
  if (name == "hid_path_confirmed" && result == "yes") {
    context.add(make_finding("normal", "isolation_hid", "隔离测试确认问题归因可落到 HID 路径", std::move(detail), ""));
  } else if (name == "hid_path_confirmed" && result == "partial") {
    context.add(make_finding("info", "isolation_hid", "HID 隔离测试结果不完全一致", std::move(detail),
                             "这类机器需要把 isolation_tests 原始样本一起看，不能只看单句结论。"));
  } else if (name == "primary_hid_only_trace") {
    context.add(make_finding("info", "isolation_primary_only", "主 HID 单独输出测试完成", std::move(detail),
                             "若客户问题只在多设备同时输出时出现，这项测试更有区分度。"));
  } else if (name == "mock_capture_test") {
    context.add(make_finding("info", "isolation_mock_capture", "Mock Capture 隔离测试完成", std::move(detail),
                             "同屏模式客户机优先比较 baseline 与 mock_capture 的差异。"));
  }
}

}  // namespace

void add_isolation_findings(FindingsContext& context) {
  const Json& conclusions = list_at(context.diagnostics, "isolation_conclusions");
  // Conclusions come first, so their findings precede those drawn from the raw trace counts below.
  for (const Json& conclusion : conclusions) add_conclusion_finding(context, conclusion);

  // The lookups are chained without checks because a missing level reads as an empty value; a test
  // that did not run shows up below as a summary that is not set.
  const Json& tests = object_at(object_at(context.diagnostics, "isolation_tests"), "tests");
  const Json& baseline_summary = object_at(object_at(tests, "baseline"), "summary");
  const Json& hid_disabled_summary = object_at(object_at(tests, "hid_disabled"), "summary");
  const Json& primary_only_summary = object_at(object_at(tests, "primary_hid_only"), "summary");
  const Json& mock_capture_test = object_at(tests, "mock_capture");
  const Json& mock_summary = object_at(mock_capture_test, "summary");

  // Both summaries must be set, or a disabled-output test that never ran would read as zero traces
  // and pass for proof. With 120 baseline traces and 0 when disabled the finding is added; with
  // 120 and 3 it is not.
  if (is_set(baseline_summary) && is_set(hid_disabled_summary) &&
      whole_at(baseline_summary, "ambient_trace_count") > 0 && whole_at(hid_disabled_summary, "ambient_trace_count") == 0) {
    context.add(make_finding("normal", "isolation_hid", "隔离测试确认 trace 来自 HID 输出链路",
                             "基线样本有 ambient trace，禁用 HID 后 trace 消失，说明诊断采到的发送样本确实来自 HID 输出。",
                             ""));
  }

  // A primary-only conclusion has said this already.
  if (is_set(baseline_summary) && is_set(primary_only_summary) && !diag_has_primary_only_conclusion(conclusions) &&
      whole_at(baseline_summary, "ambient_trace_count") > 0 && whole_at(primary_only_summary, "ambient_trace_count") > 0) {
    // Unlike the check above, this one needs traces in both samples: 120 in the baseline and 60
    // with the primary alone qualify, while 0 in either does not.
    context.add(make_finding("info", "isolation_primary_only", "主 HID 单独输出测试完成",
                             "只保留主 HID 输出时仍能采到稳定 trace，可用于隔离副路由或 OpenRGB 干扰。",
                             "若客户机器问题只在多设备同时输出时出现，这项测试会更有区分度。"));
  }

  // Counts capture traces rather than ambient ones and needs no baseline. A test marked as skipped
  // is ruled out first, whatever its summary holds.
  if (is_set(mock_capture_test) && !is_set(member(mock_capture_test, "skipped")) &&
      whole_at(mock_summary, "capture_trace_count") > 0) {
    context.add(make_finding("info", "isolation_mock_capture", "Mock Capture 隔离测试完成",
                             "报告已采集到 mock capture 下的 trace，可用于和真实抓屏链路对比。",
                             "若客户是同屏模式异常，重点比较 baseline 与 mock_capture 的差异。"));
  }
}

}  // namespace brilvane
