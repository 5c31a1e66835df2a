#pragma once
// The update logic that needs no network of its own: version keys and their order, reading an
// update manifest into a check result, the package's file name, and the result records and error
// codes of the update check and the verified download. The fetching (HTTPS only) lives with the
// window's support tools. Plain functions without state; any thread.
//
// An update manifest is a JSON object served by whoever publishes updates:
//   {"version": "2.1.0", "download_url": "https://…/setup-2.1.0.run", "sha256": "<64 hex>",
//    "notes": "…"}
// A package is kept only when the manifest gives its SHA-256 and the received bytes match it; the
// package is never run, only left for the user to install.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/json_convert.h"

namespace brilvane {

inline constexpr std::string_view UPDATE_USER_AGENT = "Brilvane-Updater/1.0";
inline constexpr double UPDATE_MANIFEST_TIMEOUT_S = 8.0;
inline constexpr double UPDATE_DOWNLOAD_TIMEOUT_S = 20.0;
inline constexpr size_t UPDATE_DOWNLOAD_CHUNK_BYTES = 131072;
// A manifest is a few hundred bytes; anything past this is not one.
inline constexpr long long UPDATE_MANIFEST_MAX_BYTES = 1LL << 20;
// No installer comes near this; a larger (or claimed larger) package is refused before the disk fills.
inline constexpr long long UPDATE_PACKAGE_MAX_BYTES = 1LL << 30;
// Bounds on the whole manifest fetch and the whole download, however the server drips its bytes.
inline constexpr double UPDATE_CHECK_DEADLINE_S = 30.0;
inline constexpr double UPDATE_DOWNLOAD_DEADLINE_S = 1800.0;
inline constexpr std::string_view UPDATE_FALLBACK_FILE_NAME = "update_package.bin";
inline constexpr std::string_view UPDATE_PART_SUFFIX = ".part";

struct UpdateCheckResult {
  bool ok = false;
  bool update_available = false;
  std::string current_version;
  std::string latest_version;
  std::string download_url;
  std::string sha256;  // lower case; empty when the manifest gives none
  std::string notes;
  std::string error;
  std::string manifest_url;
  friend bool operator==(const UpdateCheckResult&, const UpdateCheckResult&) = default;
};

struct DownloadResult {
  bool ok = false;
  std::string file_path;
  std::string sha256;  // lower-case hex digest of the bytes received
  std::string error;
  friend bool operator==(const DownloadResult&, const DownloadResult&) = default;
};

// A version key: non-negative integers of any size, each as its decimal digits without leading
// zeros ("0" for zero). Compared element by element; a key that is a leading part of another is
// the smaller one.
using VersionKey = std::vector<std::string>;

// Trimmed and lower-cased; "version" and then "ver" deleted, every "v" made a blank; every run of
// decimal digits (of any script) is one number. No digit at all gives [0].
// "V2.0.23" -> [2, 0, 23]; "2.0.23-rc1" -> [2, 0, 23, 1]; "1ver2" -> [12].
VersionKey _norm_version(std::string_view version);

// Negative, zero or positive as `a` is less than, equal to or greater than `b`.
int compare_version_keys(const VersionKey& a, const VersionKey& b);

// A manifest member as text: a string as it is, an absent member "", an integer its digits, a real
// its shortest form (2.10 -> "2.1"), anything else a non-empty text; then trimmed.
std::string manifest_text(const Json& manifest, std::string_view key);

// Error codes. Those with a detail are the code, ": " and the detail.
inline constexpr std::string_view ERR_MANIFEST_URL_EMPTY = "manifest_url_empty";
inline constexpr std::string_view ERR_NETWORK = "network_error";
inline constexpr std::string_view ERR_MANIFEST_PARSE = "manifest_parse_error";
inline constexpr std::string_view ERR_MISSING_VERSION = "manifest_missing_version";
inline constexpr std::string_view ERR_MISSING_DOWNLOAD_URL = "manifest_missing_download_url";
inline constexpr std::string_view ERR_DOWNLOAD_URL_EMPTY = "download_url_empty";
inline constexpr std::string_view ERR_DOWNLOAD_FAILED = "download_failed";
inline constexpr std::string_view ERR_SHA256_MISSING = "sha256_missing";
inline constexpr std::string_view ERR_SHA256_MISMATCH = "sha256_mismatch";
inline constexpr std::string_view ERR_SAVE_FAILED = "save_failed";

// "<code>: <detail>".
std::string error_with_detail(std::string_view code, std::string_view detail);

// "sha256_mismatch: expected=<expected> got=<received>".
std::string sha256_mismatch_error(std::string_view expected, std::string_view received);

// "sha256_missing: the update manifest gives no SHA-256 digest".
std::string sha256_missing_error();

// The manifest body parsed: invalid UTF-8 dropped, then JSON (a leading byte-order mark is refused,
// as is an empty body). None with `error` set to a description when it is not JSON.
std::optional<Json> parse_manifest_body(std::string_view body, std::string& error);

// The check's result for a fetched manifest: missing version or download address give their
// codes; otherwise ok with the four texts and whether the manifest's version is newer than
// `current_version`. A top level that is not a JSON object is a manifest_parse_error.
UpdateCheckResult update_check_from_manifest(const Json& manifest, std::string_view manifest_url,
                                             std::string_view current_version);

// The expected digest as compared: trimmed, lower case.
std::string normalized_sha256(std::string_view expected);

// True for an address whose scheme is https (any case), the only kind the updater fetches.
bool is_https_address(std::string_view url);

// The package's file name: the last segment (after "/" or "\") of the address's path, without
// query, fragment and ";" parameters, percent escapes kept. An empty segment, "." or ".." give
// "update_package.bin", so the name never leaves the download folder.
std::string update_package_file_name(std::string_view url);

// Deletes the "*.part" files a download cut short (a killed run) left in `folder` (its links
// followed as platform/owned_files.h rules); a missing folder or a file that cannot be deleted is
// passed over. The number deleted.
int remove_partial_downloads(const std::filesystem::path& folder);

}  // namespace brilvane
