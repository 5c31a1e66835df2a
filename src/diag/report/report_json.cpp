#include "diag/report/report_json.h"

#include <cmath>
#include <utility>

#include "utils/json_text.h"
#include "utils/text_file.h"

namespace brilvane {
namespace {

std::string valid_utf8_text(const std::string& text) {
  if (is_valid_utf8(text)) return text;
  // The JSON library's writer puts U+FFFD in place of each invalid sequence; reading its output
  // back gives the repaired text.
  return Json::parse(Json(text).dump(-1, ' ', false, Json::error_handler_t::replace)).get<std::string>();
}

}  // namespace

Json report_fit_for_file(Json report) {
  switch (report.type()) {
    case Json::value_t::object: {
      Json fit = Json::object();
      for (auto& [key, value] : report.items()) fit[valid_utf8_text(key)] = report_fit_for_file(std::move(value));
      return fit;
    }
    case Json::value_t::array:
      for (Json& element : report) element = report_fit_for_file(std::move(element));
      return report;
    case Json::value_t::string: return valid_utf8_text(report.get_ref<const std::string&>());
    case Json::value_t::number_float: return std::isfinite(report.get<double>()) ? report : Json();
    default: return report;
  }
}

std::string report_json_text(const Json& report) { return dump_json_text(report, "\n"); }

}  // namespace brilvane
