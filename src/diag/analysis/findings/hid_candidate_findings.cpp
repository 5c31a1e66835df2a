// Findings on HID enumeration and on which HID devices the program sees and tries to identify.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "diag/analysis/finding_predicates.h"
#include "diag/analysis/findings/finding.h"
#include "diag/analysis/findings/findings_context.h"
#include "diag/report_values.h"

namespace brilvane {

namespace {

// Identify candidates of these categories are receivers, video devices or motherboard lighting.
bool is_risky_category(const Json& candidate) {
  const std::string category = text_at(candidate, "category");
  return category == "receiver_like" || category == "video_like" || category == "motherboard_like";
}

// "product / maker" with blanks and slashes cut from both ends, so a missing half leaves no separator.
std::string risky_device_text(const std::string& product, const std::string& maker) {
  const std::string text = product + " / " + maker;
  const size_t first = text.find_first_not_of(" /");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" /") - first + 1);
}

// Matched rows of the last HID scan whose names hold one of the risky tokens, in scan order.
std::vector<std::string> risky_scan_devices(const Json& hid_scan) {
  std::vector<std::string> risky;
  for (const Json& row : list_at(hid_scan, "matched")) {
    const std::string product = text_at(row, "product_string");
    const std::string maker = text_at(row, "manufacturer_string");
    if (diag_is_risky_hid_text(lower(product + " " + maker))) risky.push_back(risky_device_text(product, maker));
  }
  return risky;
}

constexpr size_t HID_FILTER_EXAMPLES = 8;
constexpr int64_t HIGH_IDENTIFY_CONFIDENCE = 75;

}  // namespace

void add_hid_candidate_findings(FindingsContext& context) {
  const Json& hid_enumeration = object_at(context.diagnostics, "hid_enumeration");
  const Json& hid = object_at(hid_enumeration, "enumerate_latency");
  const Json& hid_scan = object_at(hid_enumeration, "last_scan_info");
  const Json& identify_summary = object_at(context.diagnostics, "identify_candidate_summary");

  const std::string enumerate_detail = "HID enumerate p95=" + stored_text_at(hid, "p95_ms", "0") + "ms。";
  if (number_at(hid, "p95_ms") > 100.0) {
    context.add(make_finding("suspect", "hid", "HID 枚举耗时偏高", enumerate_detail,
                             "避免运行中频繁扫描设备，把重连扫描保持在低频后台线程。"));
  } else {
    context.add(make_finding("normal", "hid", "HID 枚举耗时正常", enumerate_detail, ""));
  }

  // Interfaces with the controller's ids were enumerated, but none passed the candidate filter.
  if (whole_at(hid_scan, "enumerated") > 0 && whole_at(hid_scan, "filtered") == 0) {
    context.add(make_finding("info", "hid_visibility_gap", "当前没有看到可识别的 HID 候选",
                             "枚举到 " + stored_text_at(hid_scan, "enumerated", "0") + " 个 HID，但当前规则下可疑候选为 0。",
                             "这不一定是异常，可能是设备未连接、旧进程/旧包仍在运行，或当前机器上确实没有目标 HID。"));
  }

  const Json& identify_order = list_at(identify_summary, "ordered");
  const int64_t transport_failed = whole_at(context.transport, "failed");
  // Every candidate's category is read, not only up to the first risky one.
  const bool any_risky_identify = std::count_if(identify_order.begin(), identify_order.end(), is_risky_category) > 0;
  if (!identify_order.empty()) {
    std::vector<const Json*> high_conf;
    for (const Json& candidate : identify_order) {
      if (whole_at(candidate, "confidence") >= HIGH_IDENTIFY_CONFIDENCE) high_conf.push_back(&candidate);
    }
    const auto first_two = identify_order.begin() + std::min<std::ptrdiff_t>(2, std::ssize(identify_order));
    const bool risky_first = std::any_of(identify_order.begin(), first_two, is_risky_category);
    if (!high_conf.empty()) {
      context.add(make_finding("normal", "identify_order", "HID 识别顺序已按高置信度优先",
                               "优先识别候选数=" + std::to_string(high_conf.size()) +
                                   "，首位候选=" + stored_text_at(*high_conf.front(), "product_string", "") + "。",
                               ""));
    } else if (risky_first) {
      context.add(make_finding(
          "info", "identify_order", "当前高置信度 HID 候选不足",
          "识别顺序前列仍包含 receiver/motherboard/video 类候选，远端客户机上需要结合隔离测试判断风险。",
          "如果客户复现异常，优先看 isolation_tests 和 identify_candidate_summary。"));
    }
  }

  // A wide candidate range matters only with a second sign that the wrong devices get probed.
  const std::vector<std::string> risky = risky_scan_devices(hid_scan);
  if (!risky.empty() && (any_risky_identify || transport_failed > 0 || context.hid_refresh_ms > 80.0)) {
    Json finding = make_finding("info", "hid_filter", "HID 候选范围偏宽",
                                "诊断发现程序会看到一些鼠标/键盘/视频/主板控制器类 HID 候选；这不代表客户电脑异常。",
                                "代码侧应进一步收窄自动识别范围，避免探测无关接收器。");
    finding["examples"] = std::vector<std::string>(risky.begin(), risky.begin() + std::min(risky.size(), HID_FILTER_EXAMPLES));
    context.add(std::move(finding));
  }
}

}  // namespace brilvane
