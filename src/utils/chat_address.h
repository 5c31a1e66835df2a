#pragma once
// The support chat's page address with the user's machine id in its query, so that support staff
// see whose chat it is. Plain functions without state; any thread.
#include <string>
#include <string_view>

namespace brilvane {

// True for an http or https address (scheme in any case) with something after "//": the only
// kind that is handed to the desktop's URL opener.
bool is_web_address(std::string_view address);

// `address` with its query decoded as an HTML form query ("+" a blank, percent escapes as UTF-8,
// invalid bytes U+FFFD; empty pieces skipped, a piece without "=" an empty value; a repeated name
// keeps its first place and its last value), `uid` and then `machine_id` set to `machine_id`
// (replaced in place, else appended), and the query encoded again as a form query (bytes other
// than ASCII letters, digits and "_.-~" as upper-case %XX, a blank as "+"). The scheme is written
// in lower case, the rest before the query as it was; a non-empty fragment stays behind the query.
std::string chat_address_with_machine_id(std::string_view address, std::string_view machine_id);

}  // namespace brilvane
