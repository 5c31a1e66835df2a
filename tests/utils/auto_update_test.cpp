// The update logic without a network: version keys and their order, manifest reading into a check
// result, the package's file name and the error texts.
#include "utils/auto_update.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/users_links.h"

namespace brilvane {
namespace {

// The key parts are text, not numbers, so a 30-digit part survives whole. Everything before the
// first digit goes, leading zeros go ("023" gives "23", "00" gives "0"), and text without a digit
// gives the single part "0". Letters between digits do not split a part unless a separator stands
// there: "1ver2" joins to "12", while the "-" in "2.0.23-rc1" starts a fourth part, "1".
TEST(UpdateVersionKey, NormalisesTheWaysVersionsAreWritten) {
  struct Case {
    const char* text;
    VersionKey key;
  };
  const Case cases[] = {
      {"V2.0.23", {"2", "0", "23"}},
      {"Version 1.4", {"1", "4"}},
      {"2.0.23-rc1", {"2", "0", "23", "1"}},
      {"2.00.023", {"2", "0", "23"}},
      {"beta", {"0"}},
      {"", {"0"}},
      {"1ver2", {"12"}},
      {"  v１０.３ ", {"10", "3"}},  // full-width digits
      {"123456789012345678901234567890.1", {"123456789012345678901234567890", "1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(_norm_version(c.text), c.key) << c.text;
}

TEST(UpdateVersionKey, ComparesNumbersAsNumbersAndLongerKeysAsGreater) {
  const auto newer = [](const char* latest, const char* current) {
    return compare_version_keys(_norm_version(latest), _norm_version(current)) > 0;
  };
  // Both sides pass through the same normalising, so the "V" in front makes no difference and
  // equal versions offer no update.
  EXPECT_FALSE(newer("2.0.23", "V2.0.23"));
  EXPECT_TRUE(newer("2.0.23.1", "V2.0.23"));
  EXPECT_TRUE(newer("2.0.23-rc1", "V2.0.23"));
  // When one key is the beginning of the other, the longer one is greater, even if the surplus is
  // zero: {"2","0"} against {"2","0","0"} is not newer, the reverse is.
  EXPECT_FALSE(newer("2.0", "2.0.0"));
  EXPECT_TRUE(newer("2.0.0", "2.0"));
  EXPECT_TRUE(newer("10.0", "V9.9"));
  // "beta" becomes {"0"}, which is a beginning of {"0","0","1"} and so the lesser key.
  EXPECT_FALSE(newer("beta", "0.0.1"));
  // These 23-digit parts exceed 64 bits and differ only in the last digit, so converting them to a
  // built-in number would lose the order.
  EXPECT_TRUE(newer("99999999999999999999999", "99999999999999999999998"));
  EXPECT_EQ(compare_version_keys({"1", "2"}, {"1", "2"}), 0);
}

TEST(UpdateManifest, ReadsMembersAsTextAndReportsWhatIsMissing) {
  const auto check = [](const char* manifest) {
    return update_check_from_manifest(Json::parse(manifest), "https://u/latest.json", "V2.0.23");
  };
  // Version and checksum are padded and the checksum is in capitals, to show that both are cleaned
  // before they reach the result. The unknown member is ignored.
  UpdateCheckResult ok = check(R"({"version": " 2.1.0 ", "download_url": "https://u/p.run",
                                   "sha256": " ABCDEF ", "notes": "fixes", "extra": 1})");
  EXPECT_EQ(ok, (UpdateCheckResult{.ok = true, .update_available = true, .current_version = "V2.0.23",
                                   .latest_version = "2.1.0", .download_url = "https://u/p.run", .sha256 = "abcdef",
                                   .notes = "fixes", .manifest_url = "https://u/latest.json"}));

  // The version here is a JSON number, so its trailing zero is gone before it becomes text: 2.10
  // reads as "2.1".
  EXPECT_EQ(check(R"({"version": 2.10, "download_url": "x"})").latest_version, "2.1");
  EXPECT_EQ(check(R"({"version": 3, "download_url": "x"})").latest_version, "3");
  // A null version counts as present: the check succeeds without offering an update, whereas an
  // absent or blank one is an error.
  const UpdateCheckResult null_version = check(R"({"version": null, "download_url": "x"})");
  EXPECT_TRUE(null_version.ok);
  EXPECT_FALSE(null_version.update_available);

  EXPECT_EQ(check(R"({"notes": "x"})").error, "manifest_missing_version");
  EXPECT_EQ(check(R"({"version": "  ", "download_url": "x"})").error, "manifest_missing_version");
  EXPECT_EQ(check(R"({"version": "3"})").error, "manifest_missing_download_url");
  const UpdateCheckResult not_object = check(R"([1, 2])");
  EXPECT_FALSE(not_object.ok);
  // rfind with start position 0 can match only at the beginning, so this tests the prefix and
  // leaves the parser's own wording open.
  EXPECT_EQ(not_object.error.rfind("manifest_parse_error: ", 0), 0u);
  EXPECT_TRUE(not_object.latest_version.empty());
  EXPECT_EQ(not_object.manifest_url, "https://u/latest.json");
}

TEST(UpdateManifest, BodiesThatAreNoJsonAreRefused) {
  std::string error;
  EXPECT_TRUE(parse_manifest_body(R"({"version": "1"})", error));
  EXPECT_TRUE(parse_manifest_body("{\"v\": \"a\xFF\"}", error));  // invalid bytes dropped
  for (const char* bad : {"", "  \n", "\xEF\xBB\xBF{\"version\": \"1\"}", "{version: 1}", "<html>"}) {
    // Cleared for each body, so that a text found afterwards must come from this refusal and not
    // from the one before.
    error.clear();
    EXPECT_FALSE(parse_manifest_body(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(UpdatePackage, FileNameIsTheLastPathSegmentInsideTheFolder) {
  struct Case {
    const char* url;
    const char* name;
  };
  // Query, fragment and a ";" suffix are cut off, and a backslash separates segments like a slash.
  // Percent escapes stay as written. An empty last segment, "." or ".." falls back to the fixed
  // name, since the dots would name a folder and not a file in it.
  const Case cases[] = {
      {"https://host/dl/setup-2.1.0.run", "setup-2.1.0.run"},
      {"https://host/dl/My%20Setup.run?token=1#part", "My%20Setup.run"},
      {"https://host/get?file=a.run", "get"},
      {"https://host/dl/", "update_package.bin"},
      {"https://host", "update_package.bin"},
      {"https://host/dl/pkg.run;type=a", "pkg.run"},
      {"https://host/dl/a%5Cb\\c.run", "c.run"},
      {"https://host/dl/..", "update_package.bin"},
      {"https://host/.", "update_package.bin"},
  };
  for (const Case& c : cases) EXPECT_EQ(update_package_file_name(c.url), c.name) << c.url;
}

TEST(UpdateErrors, TextsAndAddressKinds) {
  EXPECT_EQ(sha256_mismatch_error("aa", "bb"), "sha256_mismatch: expected=aa got=bb");
  EXPECT_EQ(error_with_detail(ERR_NETWORK, "refused"), "network_error: refused");
  EXPECT_EQ(normalized_sha256("  ABC \n"), "abc");
  EXPECT_TRUE(is_https_address(" HTTPS://host/x"));
  EXPECT_FALSE(is_https_address("http://host/x"));
  EXPECT_FALSE(is_https_address("host/x"));
}

// The clean-up at each start deletes what a killed download left in the user's folder, never
// root's through the user's link in the folder's place.
TEST(UpdatePackage, ACleanUpAsRootDeletesNoPartialDownloadThroughTheUsersLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a run as root judges links";
  test::UsersLinks links;
  // The name has the ending the clean-up looks for, so a clean-up that followed the link would
  // delete this file.
  test::write_bytes(links.roots() / "setup.run.part", "root's");
  const std::string roots_before = links.roots_state();
  links.user_link(links.roots(), links.home() / "downloads");
  EXPECT_EQ(remove_partial_downloads(links.home() / "downloads"), 0);
  EXPECT_EQ(links.roots_state(), roots_before);
  EXPECT_EQ(links.heard_about(links.home() / "downloads"), 1u);

  // This removes the link itself, not the folder it points to. A partial file of the user's at the
  // same path is then deleted, which shows that the earlier 0 came from the link and not from the
  // file's name.
  std::filesystem::remove(links.home() / "downloads");
  links.users_file(links.home() / "downloads" / "setup.run.part", "the user's");
  EXPECT_EQ(remove_partial_downloads(links.home() / "downloads"), 1);
}

}  // namespace
}  // namespace brilvane
