#pragma once
// Unpacking of the server archive shipped in the application folder. Every entry stays inside the
// target folder: drive letters, leading separators and "." / ".." parts of entry names are dropped,
// link entries are skipped, and nothing is written through a link that already exists below the
// target. File modes recorded by a Unix packer keep their read and execute bits. The archive and
// the target are reached as platform/owned_files.h rules (under root, through a user's link only
// to what its owner owns), and everything is made in the target as it was opened, one folder at a
// time, each given the owner of the folder it is made in.
#include <filesystem>

namespace brilvane {

// Extracts every entry of `archive` into `target`, replacing files of the same name. Returns false
// when the archive cannot be read or a file cannot be written (entries written before stay);
// never throws.
bool extract_zip_safely(const std::filesystem::path& archive, const std::filesystem::path& target) noexcept;

// The entry name as a relative path inside the target folder, or empty when nothing is left.
std::filesystem::path sanitize_zip_entry_name(std::string_view name);

}  // namespace brilvane
