#pragma once
// DiagTimeoutReport: the reduced report of a diagnostic run, built from the run's snapshot before
// its collection starts and written instead of the full report when the collection overruns the
// whole-run limit or fails, so that every run leaves a report. It shows the state at the start of
// the run.
//
// Ten keys in this order: "schema_version" 1, "created_at", "timed_out" true, "timeout_s" (the
// whole-run limit, whole seconds), "app", "platform", "runtime" (the seven head keys), "settings",
// "diagnostics" {"timeout" true, "recent_log_tail"}, "recommendations" (the three texts below).
//
// Any thread (the run's worker builds it).
#include <array>

#include "diag/report/recent_log.h"
#include "diag/report/report_head.h"
#include "utils/json_convert.h"

namespace brilvane {

inline constexpr std::array<const char*, 3> TIMEOUT_REPORT_RECOMMENDATIONS = {
    "自动诊断超过限定时间，说明客户机上存在会阻塞诊断的步骤；优先怀疑屏幕采集初始化、HID 枚举或环境检测。",
    "请让客户直接把本超时报告发给客服，不要求客户设置环境变量或命令行复测。",
    "客服侧根据已完成步骤判断下一版是否需要降低采集初始化/HID 枚举单步超时，或提供界面化的一键隔离开关。",
};

// `created_at` from the local clock now, the log tail from the last 200 runtime log lines and the
// debug lines as they are now. Throws std::invalid_argument when the snapshot's "ui_context" is
// set but no object.
Json diag_timeout_report(const Json& snapshot, int timeout_s, bool controller_running, const DiagHostFacts& facts,
                         const DiagLogSources& logs);

}  // namespace brilvane
