#pragma once
// The HID side of the diagnostic report: the HID enumeration timed twice, the matched interfaces
// of a scan sorted into categories, and the identify candidates of the last discovery.
//
// DiagHidEnumeration: {"enumerate_latency" (DiagMsSummary, one value per pass that returned),
// "endpoint_counts", "last_scan_info" (the device manager's HidScanInfo after the passes),
// "errors" (empty, or the error that ended the passes), "timeout" false}.
// DiagHidCandidateSummary: {"matched_total", "categories" (five counters, in the order of
// HID_CANDIDATE_CATEGORIES), "examples" (the first 12 rows: product, manufacturer, usage_page,
// category)}.
// DiagIdentifyCandidateSummary: {"count", "ordered" (the first 8 items: product_string,
// manufacturer_string, usage_page, confidence, priority, category, reasons)}.
#include <array>
#include <memory>

#include "app/controller/app_controller.h"
#include "diag/probes/probe_runner.h"
#include "utils/json_convert.h"

namespace brilvane {

inline constexpr double HID_ENUMERATION_TIMEOUT_S = 6.0;
inline constexpr int HID_ENUMERATION_PASSES = 2;
inline constexpr double HID_ENUMERATION_PAUSE_S = 0.05;
inline constexpr size_t HID_CANDIDATE_EXAMPLES = 12;
inline constexpr size_t IDENTIFY_CANDIDATES_LISTED = 8;
inline constexpr std::array<const char*, 5> HID_CANDIDATE_CATEGORIES = {
    "probable_ambient", "receiver_like", "motherboard_like", "video_like", "other_vendor_hid"};

// Times the controller's device manager enumerating the HID endpoints twice, through `runner`
// under HID_ENUMERATION_TIMEOUT_S. The task shares ownership of the controller. It takes neither of
// the controller's HID locks; a scan the output loop makes at the same time is no problem, as scan
// records are replaced and copied whole.
Json diag_hid_enumeration_benchmark(ProbeRunner& runner, std::shared_ptr<AppController> controller);

// The category of one scan row (HidScanMatch): the first rule that holds of probable_ambient,
// receiver_like, motherboard_like, video_like, else other_vendor_hid.
const char* hid_candidate_category(const Json& row);

// Sorts the "matched" rows of a HidScanInfo record (null or empty: none). Throws
// std::invalid_argument for a row that is not a record or holds a value of the wrong kind.
Json diag_hid_candidate_summary(const Json& hid_scan);

// Lists the transport status's identify candidates (a list of EndpointClassification records;
// null or empty: none). Throws std::invalid_argument like the candidate summary.
Json diag_identify_candidate_summary(const Json& items);

}  // namespace brilvane
