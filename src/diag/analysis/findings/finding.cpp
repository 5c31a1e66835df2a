/*
 * Builds one finding record as a JSON object, assigning the keys in the record's fixed order; an
 * empty action is still stored, not left out.
 */
#include "diag/analysis/findings/finding.h"

#include <utility>

namespace brilvane {

Json make_finding(std::string_view severity, std::string_view area, std::string_view title, std::string detail,
                  std::string_view action) {
  Json finding = Json::object();
  finding["severity"] = severity;
  finding["area"] = area;
  finding["title"] = title;
  finding["detail"] = std::move(detail);
  finding["action"] = action;
  return finding;
}

}  // namespace brilvane
