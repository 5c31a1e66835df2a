/*
 * Reduces an endpoint record, typed or Json, to three ids and two strings and passes them to one
 * classify function, so both forms get the same verdict. Name matching works on trimmed,
 * lower-cased copies, while the verdict keeps the strings as read. The sort key and the candidate
 * choice are both derived from that verdict, so the order of a scan and the decision to identify
 * cannot disagree.
 */
#include "app/routing/endpoint_classification.h"

#include <algorithm>
#include <stdexcept>

#include "utils/unicode_text.h"

namespace brilvane {
namespace {

struct CategoryRow {
  const char* category;
  std::vector<std::string_view> words;
};

// Tested in this order; together the rows hold exactly HIGH_RISK_HID_HINTS.
const std::vector<CategoryRow>& category_table() {
  static const std::vector<CategoryRow> table = {
      {"receiver_like", {"receiver", "logitech", "mouse", "keyboard", "wireless"}},
      {"motherboard_like", {"aura"}},
      {"video_like", {"video", "macrosilicon", "camera", "webcam"}},
  };
  return table;
}

// A plain substring test without word borders: "aura" is also found in "laura".
bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

std::string folded(std::string_view text) { return unicode_lower(unicode_trim(text)); }

// Text is asked through its std::string because Json's own empty() gives false for a string, even
// "".
bool empty_value(const Json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>().empty();
  return value.is_null() || ((value.is_array() || value.is_object()) && value.empty());
}

// An unreadable id throws instead of counting as 0, so a malformed record is not mistaken for one
// that merely lacks the id.
int64_t id_of(const Json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end() || empty_value(*it)) return 0;
  const std::optional<int64_t> value = to_int(*it);
  if (!value) throw std::invalid_argument(std::string("endpoint ") + key + " is not an integer: " + text_of(*it));
  return *value;
}

std::string string_of(const Json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end() || empty_value(*it)) return {};
  return text_of(*it);
}

EndpointClassification classify(int64_t vendor_id, int64_t product_id, int64_t usage_page, std::string product_string,
                                std::string manufacturer_string) {
  EndpointClassification result;
  result.vendor_id = vendor_id;
  result.product_id = product_id;
  result.usage_page = usage_page;
  // The folded copies must be made before the strings are moved into the result below. The outer
  // trim also removes the joining space when one name is empty.
  result.descriptor = folded(product_string + " " + manufacturer_string);
  const std::string product = folded(product_string);
  const std::string manufacturer = folded(manufacturer_string);
  result.product_string = std::move(product_string);
  result.manufacturer_string = std::move(manufacturer_string);

  const bool ids_match = vendor_id == BRILVANE_USB_VID && product_id == BRILVANE_USB_PID;
  const bool page_matches = usage_page == BRILVANE_USB_USAGE_PAGE;
  // Each token is sought in its own string, not in the joined descriptor: product "Brilvane" with
  // manufacturer "RGB Brilvane" joins to text holding both tokens, yet its product does not match.
  const bool manufacturer_matches = contains(manufacturer, BRILVANE_MANUFACTURER_TOKEN);
  const bool product_matches = contains(product, BRILVANE_PRODUCT_TOKEN);
  result.reasons.emplace_back(ids_match ? "known_vid_pid" : "vid_pid_mismatch");
  result.reasons.emplace_back(page_matches ? "vendor_usage_page" : "usage_page_mismatch");
  if (manufacturer_matches) result.reasons.emplace_back("brilvane_manufacturer");
  if (product_matches) result.reasons.emplace_back("brilvane_product");

  // All four checks are required; three of them still give confidence 0. Returning here also skips
  // the risk words, so a strong match named "Brilvane RGB Wireless" stays brilvane_hid.
  if (ids_match && page_matches && manufacturer_matches && product_matches) {
    result.confidence = 100;
    result.priority = 0;
    result.category = "brilvane_hid";
    return result;
  }
  const auto in_descriptor = [&](std::string_view word) { return contains(result.descriptor, word); };
  // Adds a reason and a finer category only. Confidence and priority keep their defaults, so these
  // endpoints sort among the other rejected ones by descriptor.
  if (std::any_of(HIGH_RISK_HID_HINTS.begin(), HIGH_RISK_HID_HINTS.end(), in_descriptor)) {
    result.reasons.emplace_back("high_risk_descriptor");
    for (const CategoryRow& row : category_table()) {
      if (std::any_of(row.words.begin(), row.words.end(), in_descriptor)) {
        result.category = row.category;
        break;
      }
    }
  }
  return result;
}

}  // namespace

Json EndpointClassification::to_json() const {
  return Json{{"vendor_id", vendor_id},
              {"product_id", product_id},
              {"usage_page", usage_page},
              {"product_string", product_string},
              {"manufacturer_string", manufacturer_string},
              {"descriptor", descriptor},
              {"confidence", confidence},
              {"priority", priority},
              {"category", category},
              {"reasons", reasons}};
}

EndpointClassification classify_endpoint(const DiscoveredEndpoint& endpoint) {
  return classify(endpoint.vendor_id, endpoint.product_id, endpoint.usage_page, endpoint.product_string,
                  endpoint.manufacturer_string);
}

EndpointClassification classify_endpoint(const Json& record) {
  // Without this check an array or a text would read as a record with no keys and get an ordinary
  // rejection.
  if (!record.is_object()) throw std::invalid_argument("endpoint record is not an object");
  return classify(id_of(record, "vendor_id"), id_of(record, "product_id"), id_of(record, "usage_page"),
                  string_of(record, "product_string"), string_of(record, "manufacturer_string"));
}

EndpointPriority endpoint_priority(const DiscoveredEndpoint& endpoint) {
  EndpointClassification verdict = classify_endpoint(endpoint);
  // Confidence is negated so that ascending order puts the higher one first: (0, -100, ...) comes
  // before (99, 0, ...).
  return {verdict.priority, -verdict.confidence, std::move(verdict.descriptor)};
}

std::vector<DiscoveredEndpoint> identify_candidates(const std::vector<DiscoveredEndpoint>& endpoints, int64_t limit) {
  // The floor of 2 also covers zero and negative limits, which would otherwise turn into huge
  // sizes in the cast.
  const size_t keep = static_cast<size_t>(std::max<int64_t>(2, limit));
  std::vector<const DiscoveredEndpoint*> strong;
  for (const DiscoveredEndpoint& endpoint : endpoints) {
    // The cut counts repeated paths: strong matches on paths A, A, B with limit 2 keep A, A and
    // return just A, without moving on to B.
    if (strong.size() == keep) break;
    if (classify_endpoint(endpoint).confidence >= 100) strong.push_back(&endpoint);
  }
  std::vector<DiscoveredEndpoint> candidates;
  for (const DiscoveredEndpoint* endpoint : strong) {
    const auto same_path = [&](const DiscoveredEndpoint& seen) { return seen.path == endpoint->path; };
    if (std::none_of(candidates.begin(), candidates.end(), same_path)) candidates.push_back(*endpoint);
  }
  return candidates;
}

}  // namespace brilvane
