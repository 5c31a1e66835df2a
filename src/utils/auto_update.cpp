/*
 * Turns a fetched manifest body into an UpdateCheckResult and supplies the checks and names that a
 * download needs. The body goes through parse_manifest_body; update_check_from_manifest then reads
 * the members as text with manifest_text and compares the two version keys. A bad manifest is
 * reported as text in an error field or argument. Only remove_partial_downloads touches the disk.
 */
#include "utils/auto_update.h"

#include "platform/owned_files.h"
#include "utils/json_text.h"
#include "utils/text_file.h"
#include "utils/unicode_text.h"

namespace brilvane {
namespace {

// `from` must not be empty: find would then match at `kept` for ever. One pass only, so a match
// formed by a deletion stays: deleting "ver" from "vverer" leaves "ver".
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string replaced;
  size_t kept = 0;  // the start of what is not copied yet
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, kept)) {
    replaced.append(text, kept, at - kept).append(to);
    kept = at + from.size();
  }
  replaced.append(text, kept);
  text = std::move(replaced);
}

// The text of a non-string JSON value, in the spelling its publisher's tools would show.
std::string value_text(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string: return value.get<std::string>();
    case Json::value_t::number_float: return real_text(value.get<double>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return value.dump();
    case Json::value_t::boolean: return value.get<bool>() ? "True" : "False";
    // A null member is not an absent one: its text is non-empty, so it passes the emptiness checks
    // in update_check_from_manifest.
    case Json::value_t::null: return "None";
    default: return dump_json_line(value);
  }
}

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

// The path of an address: fragment, query, scheme and authority removed.
std::string_view address_path(std::string_view url) {
  // The fragment goes first, because a "?" after "#" belongs to the fragment and starts no query.
  url = url.substr(0, url.find('#'));
  url = url.substr(0, url.find('?'));
  const size_t colon = url.find(':');
  // The colon ends a scheme only after a letter and scheme characters; in "dir/a:b" the slash
  // rules that out and the text stays whole.
  if (colon != std::string_view::npos && colon > 0 &&
      ((url[0] >= 'a' && url[0] <= 'z') || (url[0] >= 'A' && url[0] <= 'Z'))) {
    bool scheme = true;
    for (size_t i = 0; i < colon; ++i) scheme = scheme && is_scheme_char(url[i]);
    if (scheme) url.remove_prefix(colon + 1);
  }
  if (url.starts_with("//")) {
    const size_t slash = url.find('/', 2);
    // An address with no path gives an empty one, so the host is never taken for a file name.
    url = slash == std::string_view::npos ? std::string_view() : url.substr(slash);
  }
  return url;
}

}  // namespace

VersionKey _norm_version(std::string_view version) {
  std::string text = unicode_lower(unicode_trim(version));
  // Longest word first: with "ver" deleted before "version", "1version2" would become "1sion2" and
  // give [1, 2] instead of [12].
  replace_all(text, "version", "");
  replace_all(text, "ver", "");
  replace_all(text, "v", " ");
  VersionKey key;
  std::string number;
  bool in_run = false;
  const auto end_run = [&] {
    if (!in_run) return;
    const size_t first = number.find_first_not_of('0');
    // "007" is kept as "7" and "000" as "0"; compare_version_keys relies on this, since it
    // compares lengths first.
    key.push_back(first == std::string::npos ? "0" : number.substr(first));
    number.clear();
    in_run = false;
  };
  for (const char32_t c : decode_utf8(text)) {
    const int digit = decimal_digit_value(c);
    if (digit < 0) {
      end_run();
      continue;
    }
    number.push_back(static_cast<char>('0' + digit));
    in_run = true;
  }
  // Closes a number that reaches the end of the text, which no later character would end.
  end_run();
  if (key.empty()) key.push_back("0");
  return key;
}

int compare_version_keys(const VersionKey& a, const VersionKey& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    // Without leading zeros the longer number is the larger, so "10" beats "9"; at equal length
    // text order is numeric order. Nothing is converted, so no number can overflow.
    if (a[i].size() != b[i].size()) return a[i].size() < b[i].size() ? -1 : 1;
    if (const int order = a[i].compare(b[i]); order != 0) return order < 0 ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string manifest_text(const Json& manifest, std::string_view key) {
  const auto it = manifest.find(key);
  if (it == manifest.end()) return "";
  return std::string(unicode_trim(value_text(*it)));
}

std::string error_with_detail(std::string_view code, std::string_view detail) {
  return std::string(code) + ": " + std::string(detail);
}

std::string sha256_mismatch_error(std::string_view expected, std::string_view received) {
  return std::string(ERR_SHA256_MISMATCH) + ": expected=" + std::string(expected) + " got=" + std::string(received);
}

std::string sha256_missing_error() {
  return error_with_detail(ERR_SHA256_MISSING, "the update manifest gives no SHA-256 digest");
}

std::optional<Json> parse_manifest_body(std::string_view body, std::string& error) {
  const std::string text = drop_invalid_utf8(body);
  if (std::string_view(text).starts_with(UTF8_BOM)) {
    error = "the manifest begins with a byte-order mark";
    return std::nullopt;
  }
  if (trim(text).empty()) {
    error = "the manifest is empty";
    return std::nullopt;
  }
  std::optional<Json> parsed = parse_json_text(text);
  if (!parsed) error = "the manifest is not valid JSON";
  return parsed;
}

UpdateCheckResult update_check_from_manifest(const Json& manifest, std::string_view manifest_url,
                                             std::string_view current_version) {
  // The current version and manifest address are filled in even for a failed check; `ok` stays
  // false until both required members are found.
  UpdateCheckResult result{.current_version = std::string(current_version), .manifest_url = std::string(manifest_url)};
  if (!manifest.is_object()) {
    result.error = error_with_detail(ERR_MANIFEST_PARSE, "the manifest is not a JSON object");
    return result;
  }
  const std::string version = manifest_text(manifest, "version");
  const std::string download_url = manifest_text(manifest, "download_url");
  if (version.empty()) {
    result.error = ERR_MISSING_VERSION;
    return result;
  }
  if (download_url.empty()) {
    result.error = ERR_MISSING_DOWNLOAD_URL;
    return result;
  }
  result.ok = true;
  result.latest_version = version;
  result.download_url = download_url;
  // A missing digest does not fail the check; it only leaves this empty.
  result.sha256 = unicode_lower(manifest_text(manifest, "sha256"));
  result.notes = manifest_text(manifest, "notes");
  // Strictly greater, so an older manifest offers nothing, nor does an equal one: "V2.0.23" and
  // "2.0.23" have the same key.
  result.update_available = compare_version_keys(_norm_version(version), _norm_version(current_version)) > 0;
  return result;
}

std::string normalized_sha256(std::string_view expected) { return unicode_lower(unicode_trim(expected)); }

bool is_https_address(std::string_view url) { return lower(trim(url)).starts_with("https://"); }

std::string update_package_file_name(std::string_view url) {
  std::string_view segment = address_path(url);
  segment = segment.substr(segment.rfind('/') + 1);  // npos + 1 == 0
  segment = segment.substr(0, segment.find(';'));
  segment = segment.substr(segment.rfind('\\') + 1);
  // These checks come after all the cuts, since a cut can itself leave nothing or "..". A NUL
  // would end the name early in system calls.
  if (segment.empty() || segment == "." || segment == ".." || segment.find('\0') != std::string_view::npos)
    return std::string(UPDATE_FALLBACK_FILE_NAME);
  return std::string(segment);
}

int remove_partial_downloads(const std::filesystem::path& folder) {
  // Listed and cleared only in the folder as it was reached (its links followed as owned_files
  // rules).
  const OpenFolder opened(folder);
  int removed = 0;
  // The suffix must match exactly, case included. A file named just ".part" stays, because
  // std::filesystem gives it no extension.
  for (const std::string& name : opened.regular_files())
    if (std::filesystem::path(name).extension() == UPDATE_PART_SUFFIX && opened.remove(name)) ++removed;
  return removed;
}

}  // namespace brilvane
