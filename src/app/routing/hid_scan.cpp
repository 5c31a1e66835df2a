/*
 * Reduces enumerated HID rows to the accepted ones and reports them twice: as endpoints to use and
 * as match rows for the scan record. scan_hid_rows tests each row once, classifies the accepted
 * ones and adds them to both lists. The lists are then sorted by different keys, so the same index
 * in each need not mean the same interface.
 */
#include "app/routing/hid_scan.h"

#include <algorithm>
#include <utility>

#include "utils/unicode_text.h"

namespace brilvane {
namespace {

// Only `text` is trimmed and lowered; `token` is compared as it stands, so it must already be
// lower case to match.
bool holds_token(std::string_view text, std::string_view token) {
  return unicode_lower(unicode_trim(text)).find(token) != std::string::npos;
}

// The ids are compared as 64-bit values, so a configured number too large for a row's field
// matches nothing instead of wrapping to another id.
bool accepted(const HidEnumerationRecord& row, int64_t vid, int64_t pid, int64_t usage_page) {
  return !row.path.empty() && row.vendor_id == vid && row.product_id == pid && row.usage_page == usage_page &&
         holds_token(row.manufacturer_string, BRILVANE_MANUFACTURER_TOKEN) &&
         holds_token(row.product_string, BRILVANE_PRODUCT_TOKEN);
}

// The verdict is taken by value so that its category and reasons can be moved into the match row.
HidScanMatch match_row(const HidEnumerationRecord& row, EndpointClassification verdict) {
  return HidScanMatch{row.vendor_id,
                      row.product_id,
                      row.usage_page,
                      row.product_string,
                      row.manufacturer_string,
                      verdict.confidence,
                      verdict.priority,
                      std::move(verdict.category),
                      std::move(verdict.reasons)};
}

// Stable sort by a key computed once per item.
template <typename T, typename KeyOf>
void stable_sort_by(std::vector<T>& items, KeyOf key_of) {
  using Key = decltype(key_of(items.front()));
  std::vector<std::pair<Key, T>> keyed;
  keyed.reserve(items.size());
  for (T& item : items) {
    // The key is taken while the item is still whole, because the next line moves the item away.
    Key key = key_of(item);
    keyed.emplace_back(std::move(key), std::move(item));
  }
  // Comparing only the keys leaves rows with equal keys in enumeration order and asks no ordering
  // of T.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  items.clear();
  for (auto& entry : keyed) items.push_back(std::move(entry.second));
}

}  // namespace

Json HidScanMatch::to_json() const {
  return Json{{"vendor_id", vendor_id},
              {"product_id", product_id},
              {"usage_page", usage_page},
              {"product_string", product_string},
              {"manufacturer_string", manufacturer_string},
              {"confidence", confidence},
              {"priority", priority},
              {"category", category},
              {"reasons", reasons}};
}

Json HidScanInfo::to_json() const {
  // Starts as an array so that a scan without matches gives [] and not null.
  Json rows = Json::array();
  for (const HidScanMatch& row : matched) rows.push_back(row.to_json());
  return Json{{"enumerated", enumerated}, {"filtered", filtered}, {"matched", std::move(rows)}};
}

HidScanResult scan_hid_rows(const std::vector<HidEnumerationRecord>& rows, int64_t vid, int64_t pid,
                            int64_t usage_page) {
  HidScanResult result;
  std::vector<HidScanMatch> matches;
  for (const HidEnumerationRecord& row : rows) {
    if (!accepted(row, vid, pid, usage_page)) continue;
    matches.push_back(match_row(row, classify_endpoint(row)));
    result.endpoints.push_back(row);
  }

  stable_sort_by(result.endpoints, endpoint_priority);
  // UTF-8 byte order is code-point order.
  stable_sort_by(matches, [](const HidScanMatch& row) {
    return std::pair(holds_token(row.manufacturer_string, BRILVANE_MANUFACTURER_TOKEN) ? 0 : 10,
                     unicode_lower(row.product_string));
  });
  // The counts are taken before the cut: with 20 accepted rows `filtered` is 20 and `endpoints`
  // holds 20, while `matched` keeps 16.
  result.info.enumerated = static_cast<int>(rows.size());
  result.info.filtered = static_cast<int>(result.endpoints.size());
  if (matches.size() > HID_SCAN_MATCH_ROWS) matches.resize(HID_SCAN_MATCH_ROWS);
  result.info.matched = std::move(matches);
  return result;
}

}  // namespace brilvane
