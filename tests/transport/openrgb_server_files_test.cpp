/*
 * Checks how a server program is found, unpacked and judged before it is started. Most tests lay
 * out a folder tree in a ScratchFolder, plant plain files or archives made by write_zip, and
 * compare what the search, the unpacking and the launch checks answer. Together they fix an order:
 * a usable configured path comes first, then a program already in the server folder, then an
 * archive unpacked there. The later tests turn to ownership, write permission and the reason codes
 * a transport reports. Some checks need root and are skipped or left out otherwise.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <fstream>

#include "openrgb_test_support.h"
#include "support/owner_change_hook.h"
#include "support/users_links.h"
#include "transport/openrgb_archive.h"
#include "transport/openrgb_server_files.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

struct ZipEntry {
  std::string name;
  std::string content;
  // Holds the file type as well as the permission bits, so an entry can claim to be a symbolic
  // link.
  mode_t unix_mode = S_IFREG | 0755;
};

// Writes an archive with exactly these entry names (libzip keeps them unchanged).
void write_zip(const fs::path& path, const std::vector<ZipEntry>& entries) {
  fs::create_directories(path.parent_path());
  int error = 0;
  // ZIP_TRUNCATE matters when a test writes the same path twice: the second archive must hold only
  // its own entries.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto& entry : entries) {
    // The final 0 leaves the buffer with the caller, and libzip reads it only in zip_close. The
    // loop therefore takes entries by reference: a copy would be gone by then.
    zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
    ASSERT_GE(index, 0) << entry.name;
    // Unix modes sit in the upper 16 bits of the external attributes: the default 0100755 is
    // 0x81ED and is stored as 0x81ED0000.
    zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     static_cast<zip_uint32_t>(entry.unix_mode) << 16);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

// A missing file reads as an empty string, so a comparison with non-empty text also proves that
// the file exists.
std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(OpenRGBServerFiles, ServerNames) {
  for (const char* name : {"openrgb", "OpenRGB.AppImage", "OpenRGB_0.9_x86_64.AppImage"}) {
    EXPECT_TRUE(is_openrgb_server_name(name)) << name;
  }
  // Near misses: the match is case sensitive, must start at the first letter and needs the exact
  // ending, so neither "OpenRGB" alone nor a lower-case ".appimage" passes.
  for (const char* name : {"OpenRGB", "openrgb.sh", "OpenRGB.exe", "x-OpenRGB.AppImage", "OpenRGB.appimage", ""}) {
    EXPECT_FALSE(is_openrgb_server_name(name)) << name;
  }
}

TEST(OpenRGBServerFiles, ConfiguredPathWinsWhenItExistsAndBearsTheName) {
  ScratchFolder app;
  const auto configured = app.write_file("tools/openrgb");
  // Present throughout the test, so a rejected configured path shows up as this file rather than
  // as an empty result.
  const auto bundled = app.write_file("third_party/OpenRGB/a/b/openrgb");
  EXPECT_EQ(find_openrgb_server("tools/openrgb", app.path()), configured) << "relative: joined to the app folder";
  EXPECT_EQ(find_openrgb_server(configured.string(), app.path()), configured) << "absolute: unchanged";
  EXPECT_EQ(find_openrgb_server("tools/missing/openrgb", app.path()), bundled) << "missing: the bundled one";
  const auto other = app.write_file("tools/evil-program");
  EXPECT_EQ(find_openrgb_server(other.string(), app.path()), bundled) << "only the server's own name is started";
  // Both files still exist here, but an empty application folder gives the search no bundled tree
  // to fall back on.
  EXPECT_EQ(find_openrgb_server("tools/openrgb", fs::path()), std::nullopt) << "no app folder: relative unusable";
  EXPECT_EQ(find_openrgb_server(std::nullopt, app.path() / "nowhere"), std::nullopt);
}

// Depth outweighs the name: the deeper file is plainly called "openrgb", yet the AppImage one
// level higher is chosen.
TEST(OpenRGBServerFiles, SearchLooksInAFolderBeforeItsSubfolders) {
  ScratchFolder app;
  app.write_file("third_party/OpenRGB/deep/openrgb");
  const auto shallow = app.write_file("third_party/OpenRGB/OpenRGB-x86_64.AppImage");
  EXPECT_EQ(find_openrgb_server(std::nullopt, app.path()), shallow);
}

TEST(OpenRGBServerFiles, ArchiveIsUnpackedOnceWhenNoProgramExists) {
  ScratchFolder app;
  const auto folder = openrgb_server_folder(app.path());
  // The archive lies one level down in "dl", so the search for it must descend too, while its
  // entries are placed relative to the server folder and not to "dl".
  write_zip(folder / "dl" / OPENRGB_ARCHIVE_NAME, {{"OpenRGB/openrgb", "v1"}, {"OpenRGB/README", "r", S_IFREG | 0644}});
  const auto found = find_openrgb_server(std::nullopt, app.path());
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, folder / "OpenRGB" / "openrgb") << "unpacked into the server folder itself";
  EXPECT_EQ(openrgb_launch_problem(*found, app.path()), "") << "the executable bit survives";
  EXPECT_TRUE(fs::exists(folder / "dl" / OPENRGB_ARCHIVE_NAME)) << "the archive stays";

  // Replaces the archive with a newer one. The program unpacked before is now found first, so the
  // text on disk must stay "v1".
  write_zip(folder / "dl" / OPENRGB_ARCHIVE_NAME, {{"OpenRGB/openrgb", "v2"}});
  EXPECT_EQ(find_openrgb_server(std::nullopt, app.path()), found);
  EXPECT_EQ(read_text(*found), "v1") << "an existing program is never overwritten by unpacking";
}

TEST(OpenRGBServerFiles, HostileEntriesStayInsideTheTarget) {
  ScratchFolder scratch;
  const auto target = scratch.path() / "target";
  fs::create_directories(target);
  fs::create_directories(scratch.path() / "outside");
  // Planted before the unpacking: an entry named "link/..." would land in "outside" if the
  // unpacker simply followed the path.
  fs::create_symlink(scratch.path() / "outside", target / "link");
  const auto archive = scratch.path() / "a.zip";
  write_zip(archive, {
                         {"../escape.txt", "dotdot"},
                         {"/abs/file.txt", "abs"},
                         {"C:\\win\\file.txt", "drive"},
                         {"./a/./b/../c.txt", "dots"},
                         {"symlink", "/etc/passwd", S_IFLNK | 0777},
                         {"link/through.txt", "via link"},
                         {"setuid", "s", S_IFREG | 04777},
                     });
  // Skipped entries do not make the whole unpacking fail, so the result is still true.
  EXPECT_TRUE(extract_zip_safely(archive, target));
  EXPECT_EQ(read_text(target / "escape.txt"), "dotdot");
  EXPECT_EQ(read_text(target / "abs" / "file.txt"), "abs");
  EXPECT_EQ(read_text(target / "win" / "file.txt"), "drive");
  // Dot parts are dropped, not resolved: "./a/./b/../c.txt" keeps "b" and becomes a/b/c.txt, where
  // normal path rules would give a/c.txt.
  EXPECT_EQ(read_text(target / "a" / "b" / "c.txt"), "dots");
  // symlink_status looks at the name itself. A plain exists would follow a link and judge its
  // destination instead.
  EXPECT_FALSE(fs::exists(fs::symlink_status(target / "symlink"))) << "link entries are skipped";
  EXPECT_FALSE(fs::exists(scratch.path() / "outside" / "through.txt")) << "no write through an existing link";
  EXPECT_FALSE(fs::exists(scratch.path() / "escape.txt"));
  EXPECT_EQ(fs::status(target / "setuid").permissions() & fs::perms::set_uid, fs::perms::none);
}

// A run as root unpacking the archive in a user's install folder: what it makes there is the
// user's, every entry lands in the folder as it was opened (a link the user swaps in for it during
// the unpacking receives nothing), and neither a target nor an archive that the user's link leads
// to in root's folders is used, nor root's archive by a second name in the user's folder (its
// refusal, told once, speaks of no save: nothing is saved there).
TEST(OpenRGBServerFiles, ARunAsRootUnpacksOnlyInTheFolderItOpenedFromAnArchiveTheUserMayHandOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a run as root judges links";
  test::UsersLinks links;
  const fs::path home = links.home();
  const fs::path archive = home / "OpenRGB.zip";
  write_zip(archive, {{"one", "1"}, {"b/two", "2"}, {"three", "3"}});
  links.give_to_user(archive);
  write_zip(links.roots() / "root.zip", {{"secret", "root's"}});
  // Root can read this file despite the mode, so the refusals below must come from judging the
  // path and not from a failed open.
  ASSERT_EQ(::chmod((links.roots() / "root.zip").c_str(), 0600), 0);
  links.user_link(links.roots() / "root.zip", home / "linked.zip");
  links.user_link(links.roots(), home / "linked-target");
  // Taken once root's files are all in place, so a later difference can only come from the
  // unpacking.
  const std::string roots_before = links.roots_state();

  const fs::path other = home / "other";
  links.make_users_folder(other);
  EXPECT_FALSE(extract_zip_safely(home / "linked.zip", other));
  EXPECT_TRUE(fs::is_empty(other)) << "root's archive unpacked for the user";
  EXPECT_FALSE(extract_zip_safely(archive, home / "linked-target"));
  EXPECT_EQ(links.roots_state(), roots_before);
  EXPECT_EQ(links.heard_about(home / "linked.zip"), 1u);
  EXPECT_EQ(links.heard_about(home / "linked-target"), 1u);
  // A hard link is not a symbolic link: this name is an ordinary file that belongs to root, so
  // looking for links alone would let it through.
  fs::create_hard_link(links.roots() / "root.zip", home / "second.zip");
  EXPECT_FALSE(extract_zip_safely(home / "second.zip", other));
  EXPECT_TRUE(fs::is_empty(other)) << "root's archive unpacked for the user";
  const std::vector<std::string> told = links.heard_lines_about(home / "second.zip");
  ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(links.heard());
  EXPECT_EQ(told[0].find("save"), std::string::npos) << told[0];

  const fs::path target = home / "OpenRGB";
  const fs::path first = home / "OpenRGB-first";
  links.make_users_folder(target);
  bool swapped = false;
  {
    const test::OwnerChangeHook swap([&](const fs::path& changed) {
      // Fires on the first owner change directly inside the target, when unpacking is under way.
      // The flag is set before the rename, so later owner changes do not repeat the swap.
      if (swapped || changed.parent_path() != target) return;
      swapped = true;
      fs::rename(target, first);
      links.user_link(links.roots(), target);
    });
    EXPECT_TRUE(extract_zip_safely(archive, target));
  }
  EXPECT_TRUE(swapped) << "nothing was given to the user";
  // The entries must be in the renamed folder, because the unpacker keeps to the folder it opened
  // and not to its name. "b" has no entry of its own: it is made for "b/two" and must belong to
  // the user as well.
  for (const char* name : {"one", "b", "b/two", "three"}) {
    struct stat info {};
    EXPECT_EQ(::lstat((first / name).c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_uid, links.user.uid) << name;
  }
  EXPECT_EQ(read_text(first / "b" / "two"), "2");
  EXPECT_EQ(links.roots_state(), roots_before);
}

// Neither call may throw: the search answers as if no program existed, and the direct call returns
// false.
TEST(OpenRGBServerFiles, DamagedArchiveIsNoError) {
  ScratchFolder app;
  const auto folder = openrgb_server_folder(app.path());
  app.write_file(fs::path("third_party/OpenRGB") / OPENRGB_ARCHIVE_NAME, "not a zip at all");
  EXPECT_EQ(find_openrgb_server(std::nullopt, app.path()), std::nullopt);
  EXPECT_FALSE(extract_zip_safely(folder / OPENRGB_ARCHIVE_NAME, folder));
}

TEST(OpenRGBServerFiles, SanitizedEntryNames) {
  EXPECT_EQ(sanitize_zip_entry_name("../../x/../y"), fs::path("x/y"));
  EXPECT_EQ(sanitize_zip_entry_name("D:/z"), fs::path("z"));
  // A drive prefix is removed only at the front. Further in, "D:" is an ordinary folder name and
  // stays.
  EXPECT_EQ(sanitize_zip_entry_name("a/D:/z"), fs::path("a/D:/z"));
  // Nothing is left once the dot parts are gone, and the result is an empty path.
  EXPECT_EQ(sanitize_zip_entry_name(".."), fs::path());
}

// A server program that someone else could have planted or changed is never started: the file
// and each folder up to the application folder must belong to root or to us and be writable by no
// one else.
TEST(OpenRGBLaunchability, ProgramOthersCanChangeIsRefused) {
  ScratchFolder app;
  const auto exe = app.write_file("third_party/OpenRGB/openrgb");
  EXPECT_EQ(openrgb_unsafe_location(exe, app.path()), std::nullopt);
  EXPECT_EQ(openrgb_launch_problem(exe, app.path()), "");

  const fs::path third_party = app.path() / "third_party";
  // Adds bits to the present mode. Without perm_options::add the whole mode would be replaced and
  // the execute bits lost.
  const auto writable_by_others = [](const fs::path& path, fs::perms bits) {
    fs::permissions(path, bits, fs::perm_options::add);
  };
  struct Case {
    fs::path path;
    fs::perms bits;
  };
  // One path is opened up at a time and restored at the end of the round, so the message must name
  // exactly that path, be it the program or a folder above it. Group write counts the same as
  // write for others.
  for (const Case& c : {Case{third_party, fs::perms::others_write}, Case{third_party, fs::perms::group_write},
                        Case{exe, fs::perms::others_write}, Case{app.path(), fs::perms::others_write}}) {
    writable_by_others(c.path, c.bits);
    const auto problem = openrgb_unsafe_location(exe, app.path());
    ASSERT_TRUE(problem) << c.path;
    EXPECT_EQ(*problem, c.path.string() + " is writable by other users");
    EXPECT_EQ(openrgb_launch_problem(exe, app.path()), OPENRGB_EXE_UNSAFE_LOCATION) << c.path;
    // Removing the bit is a true undo because write_file and ScratchFolder set modes that lack it.
    fs::permissions(c.path, c.bits, fs::perm_options::remove);
  }
  // Above the application folder nothing is asked of the folders (a scratch folder lies in /tmp).
  EXPECT_EQ(openrgb_unsafe_location(exe, app.path()), std::nullopt);

  // A link in a safe place to a program in an unsafe one.
  const auto elsewhere = app.write_file("drop/openrgb");
  writable_by_others(elsewhere.parent_path(), fs::perms::others_write);
  fs::create_directories(app.path() / "third_party" / "Linked");
  fs::create_symlink(elsewhere, app.path() / "third_party" / "Linked" / "openrgb");
  // The link's destination has to be judged along with the place where the link lies, since
  // whoever can write to "drop" can change what would run.
  EXPECT_TRUE(openrgb_unsafe_location(app.path() / "third_party" / "Linked" / "openrgb", app.path()));

  if (::geteuid() == 0) {
    // Comes last because the owner is not put back, and any later check of this program would be
    // refused.
    ASSERT_EQ(::chown(exe.c_str(), 4321, 4321), 0);
    EXPECT_EQ(openrgb_unsafe_location(exe, app.path()), exe.string() + " belongs to another user (uid 4321)");
  }
}

TEST(OpenRGBLaunchability, ReasonCodes) {
  testing::TransportRig rig;
  auto transport = rig.make(true);
  // With no path given the search runs and finds nothing, which is "exe_not_found". A given path
  // that does not exist is "exe_missing" instead.
  EXPECT_FALSE(transport->is_executable_launchable());
  EXPECT_EQ(transport->last_launchability_reason(), "exe_not_found");
  EXPECT_FALSE(transport->is_executable_launchable((rig.app_folder.path() / "gone" / "openrgb").string()));
  EXPECT_EQ(transport->last_launchability_reason(), "exe_missing");
  // Lies outside third_party and lacks the execute bit, so it is judged only when named outright.
  const auto plain = rig.app_folder.write_file("x/openrgb", "x", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(transport->is_executable_launchable(plain.string()));
  EXPECT_EQ(transport->last_launchability_reason(), "exe_not_executable");
  const auto exe = rig.app_folder.write_file("third_party/OpenRGB/openrgb");
  // An empty string counts as no path, so the search runs and finds the file just written. Success
  // also clears the reason left by the previous call.
  EXPECT_TRUE(transport->is_executable_launchable(std::string()));
  EXPECT_EQ(transport->last_launchability_reason(), "");
  EXPECT_EQ(transport->_find_executable(), exe.string());
}

}  // namespace
}  // namespace brilvane
