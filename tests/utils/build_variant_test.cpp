/*
 * Checks how a build variant is settled from an optional JSON file and three environment values,
 * and how long the process keeps the answer. Most tests hand those sources straight to
 * resolve_build_variant, so the real environment plays no part in them. The last one uses the
 * process-wide functions instead, where the first reading is kept and only set_runtime_variant
 * with a name brings a new one, so the order of its calls matters.
 */
#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "support/source_tree.h"
#include "support/temp_folder.h"
#include "utils/build_variant.h"

namespace brilvane {
namespace {

// An empty optional means the source is absent, which the cases keep apart from one that is
// present but blank.
struct VariantCase {
  const char* name;
  std::optional<std::string> file;  // none: no variant file
  std::optional<std::string> variant_env, openrgb_env, pawnio_env;
  BuildVariant expected;
};

const BuildVariant FULL = DEFAULT_BUILD_VARIANT;
const BuildVariant LITE = LITE_BUILD_VARIANT;

// The switches do not affect the name: a full variant with everything off is still "full".
BuildVariant full_with(bool openrgb, bool pawnio, bool store) { return {"full", "Full", openrgb, pawnio, store}; }

TEST(BuildVariant, ResolvesFileAndEnvironment) {
  // The name is settled first. A lite file ignores its own switches, but an environment switch
  // still applies on top of lite. A nonblank environment name drops the whole file, even if the
  // name is unknown: "pro" over a lite file with PawnIO off gives FULL, not full without PawnIO.
  // Words that are neither yes nor no leave a switch as it was.
  const VariantCase cases[] = {
      {"nothing", std::nullopt, {}, {}, {}, FULL},
      {"lite file wins over its switches", R"({"variant": "lite", "openrgb_enabled": true})", {}, {}, {}, LITE},
      {"names trimmed and folded", "\xEF\xBB\xBF{\"variant\": \"  LITE \"}", {}, {}, {}, LITE},
      {"unknown name", R"({"variant": "pro"})", {}, {}, {}, FULL},
      {"array file", R"(["lite"])", {}, {}, {}, FULL},
      {"invalid file", R"({"variant": "lite",)", {}, {}, {}, FULL},
      {"env name discards file", R"({"variant": "lite", "pawnio_enabled": false})", "pro", {}, {}, FULL},
      {"blank env name is unset", R"({"variant": "lite"})", "   ", {}, {}, LITE},
      {"env lite", std::nullopt, "Lite", {}, {}, LITE},
      {"lite with openrgb switched on", std::nullopt, "lite", "Yes", {}, {"lite", "Lite", true, false, true}},
      {"unclear words do not override", std::nullopt, {}, "", "maybe", FULL},
      {"word booleans", std::nullopt, {}, " OFF ", "disabled", full_with(false, false, false)},
      {"store candidate 1", R"({"store_candidate": 1})", {}, {}, {}, full_with(true, true, true)},
      {"store candidate 0", R"({"store_candidate": 0})", {}, {}, {}, full_with(true, true, false)},
      {"store candidate empty", R"({"store_candidate": ""})", {}, {}, {}, full_with(true, true, false)},
      {"text false reads false", R"({"openrgb_enabled": "false", "pawnio_enabled": "off"})", {}, {}, {},
       full_with(false, false, false)},
      {"display name always derived", R"({"display_name": "Pro", "variant": 0})", {}, {}, {}, FULL},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so a case without a file cannot pick up the file of the one
    // before.
    test::TempFolder folder;
    BuildVariantSources sources{folder / BUILD_VARIANT_FILE_NAME, c.variant_env, c.openrgb_env, c.pawnio_env};
    if (c.file) test::write_bytes(sources.variant_file, *c.file);
    EXPECT_EQ(resolve_build_variant(sources), c.expected) << c.name;
  }
}

TEST(BuildVariant, KeepsExtraFileMembersAfterTheFive) {
  test::TempFolder folder;
  const auto file = folder / BUILD_VARIANT_FILE_NAME;
  test::write_bytes(file, R"({"channel": "beta", "variant": "full", "build": 7})");
  const BuildVariant variant = resolve_build_variant({file});
  // The dumped text pins the order too: "channel" stands first in the file but comes out after the
  // five fixed members, followed by "build".
  EXPECT_EQ(variant.to_json().dump(),
            R"({"variant":"full","display_name":"Full","openrgb_enabled":true,"pawnio_enabled":true,)"
            R"("store_candidate":false,"channel":"beta","build":7})");
}

TEST(BuildVariant, ShippedFileKeepsOpenRgbAndLeavesOutTheDriver) {
  // The driver the PawnIO switch guards does not exist on this system; the environment can still
  // switch it on.
  const auto shipped = test::source_config_dir() / BUILD_VARIANT_FILE_NAME;
  ASSERT_TRUE(std::filesystem::exists(shipped));
  EXPECT_EQ(resolve_build_variant({shipped}), full_with(true, false, false));
  // The fourth source is the PawnIO switch; turning it on is all that separates the shipped file
  // from FULL.
  EXPECT_EQ(resolve_build_variant({shipped, std::nullopt, std::nullopt, "1"}), FULL);
  EXPECT_EQ(resolve_build_variant({shipped, "lite"}), LITE);
}

TEST(BuildVariant, ResolvedOncePerProcessUntilRuntimeVariantIsSet) {
  test::ScopedEnv env;
  env.set("BRILVANE_VARIANT", "full").set("BRILVANE_OPENRGB_ENABLED", std::nullopt);
  set_runtime_variant("full");  // start from a fresh resolution
  const bool openrgb_before = is_openrgb_enabled();

  // The switch is set to the opposite of the kept value, so a second reading of the environment
  // would show in the next check.
  env.set("BRILVANE_OPENRGB_ENABLED", openrgb_before ? "0" : "1");
  EXPECT_EQ(is_openrgb_enabled(), openrgb_before);  // the environment is read only once
  EXPECT_FALSE(is_lite_variant());

  // The flipped switch is still waiting in the environment here, so a new resolution by the empty
  // name would change the value checked next.
  set_runtime_variant("");  // no name: nothing happens
  EXPECT_EQ(is_openrgb_enabled(), openrgb_before);

  set_runtime_variant(" LITE ");
  // The name is trimmed and put in lower case before it is written back to the environment.
  EXPECT_EQ(std::string(std::getenv("BRILVANE_VARIANT")), "lite");
  EXPECT_EQ(current_variant(), "lite");
  EXPECT_EQ(is_openrgb_enabled(), !openrgb_before);  // resolved again, with the new switch
  EXPECT_FALSE(is_pawnio_enabled());
  set_runtime_variant("full");
}

}  // namespace
}  // namespace brilvane
