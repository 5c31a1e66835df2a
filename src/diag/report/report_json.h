#pragma once
// The one writer of the diagnostic reports: the JSON report file and the JSON section of the text
// report are the same text, made here.
//
// Reports carry outside texts (device names, log lines) and measured numbers, so before anything
// is written the report is made fit for a file: bytes that are not UTF-8 become U+FFFD, in keys
// and texts alike, and a number that is not finite becomes null, so the file is valid UTF-8 and
// valid JSON. Pure functions; any thread.
#include <string>

#include "utils/json_convert.h"

namespace brilvane {

// `report` with every invalid UTF-8 sequence replaced by U+FFFD and every NaN or infinity replaced
// by null; keys keep their order.
Json report_fit_for_file(Json report);

// The report as indented JSON: two spaces per level, one member or element per line, keys in their
// order, non-ASCII characters as they are, reals in their shortest round-trip form with a point or
// an exponent, LF between lines and none at the end. The report must be fit for a file.
std::string report_json_text(const Json& report);

}  // namespace brilvane
