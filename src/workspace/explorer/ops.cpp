/*
 * Carries out the explorer's changes on disk and reports failures as text for the user. Creating
 * goes through prepare_target, which checks the name, refuses a taken one and makes the parent
 * folders before the entry itself is made. Moving and copying both ask check_destination first, so
 * a folder can't end up inside itself, and part ways when the name is taken: a move fails, a copy
 * looks for a free name. No state is kept between calls.
 */
#include "workspace/explorer/ops.h"

#include <system_error>
#include <vector>

#include "platform/copies.h"
#include "platform/paths.h"
#include "platform/rename.h"
#include "text/unicode.h"
#include "workspace/folders.h"

namespace workspace::explorer {

namespace fs = std::filesystem;

namespace {

Error fs_error(const std::error_code& ec) {
  return err(ec.message());
}

std::string in_quotes(std::string_view text) {
  return "\u201c" + std::string(text) + "\u201d";
}

// Looks at the entry itself and not at what a link points to, so a dangling link still counts as
// taking its name.
bool exists_no_follow(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// The folder holding what `typed` names, created with every missing folder above it.
Result<fs::path> prepare_target(const fs::path& folder, std::string_view typed) {
  auto name = validate_name(typed, true);
  if (!name) return name.error();
  const fs::path target = folder / *name;
  // Checked before any folder is made, so a taken name leaves the disk as it was.
  if (exists_no_follow(target)) return err(in_quotes(*name) + " already exists.");
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return fs_error(ec);
  return target;
}

Result<fs::path> resolved(const fs::path& path) {
  std::error_code ec;
  fs::path found = fs::canonical(path, ec);
  if (ec) return fs_error(ec);
  return platform::simplified(std::move(found));
}

// The first " copy" name at which nothing exists in `folder`.
fs::path free_copy_name(const fs::path& source, const fs::path& folder) {
  // "notes.txt" is tried as "notes copy.txt", then "notes copy 2.txt", and "a.tar.gz" as "a.tar
  // copy.gz". A folder "v1.2" becomes "v1.2 copy" and a file ".env" becomes ".env copy", since
  // neither has an extension to keep at the end.
  const std::string name = source.filename().string();
  std::string stem = name, extension;
  std::error_code ec;
  const size_t dot = name.rfind('.');
  if (!fs::is_directory(source, ec) && dot != std::string::npos && dot > 0) {
    stem = name.substr(0, dot);
    extension = name.substr(dot);
  }
  fs::path candidate = folder / (stem + " copy" + extension);
  for (unsigned n = 2; exists_no_follow(candidate); ++n)
    candidate = folder / (stem + " copy " + std::to_string(n) + extension);
  return candidate;
}

}  // namespace

Result<std::string> validate_name(std::string_view typed, bool allow_nested) {
  std::string_view name = text::trim(typed);
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  // Input of nothing but spaces or slashes ends up here, as the trailing slashes are already gone.
  if (name.empty()) return err("Enter a name.");
  const Error invalid = err(in_quotes(name) + " isn't a valid name.");
  if (name.front() == '/' || name.find('\0') != std::string_view::npos) return invalid;
  if (!allow_nested && name.find('/') != std::string_view::npos) return invalid;
  size_t start = 0;
  // Checks the name part by part. "a//b" fails on its empty part, and "../b" on "..", which would
  // lead out of the folder. For the last part slash is npos, and substr cuts the oversized count
  // at the end of the name.
  for (;;) {
    const size_t slash = name.find('/', start);
    const std::string_view part = name.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") return invalid;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return std::string(name);
}

Result<fs::path> create_file(const fs::path& folder, std::string_view typed) {
  auto target = prepare_target(folder, typed);
  if (!target) return target;
  if (auto made = platform::create_new_file(*target); !made) return made.error();
  return target;
}

Result<fs::path> create_folder(const fs::path& folder, std::string_view typed) {
  auto target = prepare_target(folder, typed);
  if (!target) return target;
  std::error_code ec;
  // create_directory returns false without an error code when the folder is already there, for
  // instance because it appeared after the check in prepare_target.
  if (!fs::create_directory(*target, ec)) return ec ? fs_error(ec) : err("File exists");
  return target;
}

Result<fs::path> rename_entry(const fs::path& entry, std::string_view typed) {
  // The name as it was offered: a name the tree shows otherwise than its bytes stays.
  if (typed == display_name(entry)) return entry;
  // Nested names are refused here, so a rename can't carry the entry into another folder.
  auto name = validate_name(typed, false);
  if (!name) return name.error();
  const fs::path renamed = entry.parent_path() / *name;
  if (renamed == entry) return renamed;
  if (exists_no_follow(renamed)) {
    // One file under two spellings: only the letter case changes on a disk that
    // ignores it, and the rename must go through although the name "exists".
    if (!platform::same_file(entry, renamed)) return err(in_quotes(*name) + " already exists.");
    std::error_code ec;
    fs::rename(entry, renamed, ec);
    if (ec) return fs_error(ec);
    return renamed;
  }
  if (auto moved = platform::rename_no_replace(entry, renamed); !moved) return moved.error();
  return renamed;
}

// Both paths are resolved first, so links and ".." can't hide that one lies in the other. The
// source's own type is read without following links, which is why a link to a folder answers
// false.
Result<bool> check_destination(const fs::path& source, const fs::path& destination) {
  auto folder = resolved(destination);
  if (!folder) return folder.error();
  std::error_code ec;
  if (!fs::is_directory(*folder, ec)) return err("Choose a destination folder.");
  const fs::file_status own = fs::symlink_status(source, ec);
  if (ec) return fs_error(ec);
  if (!fs::is_directory(own)) return false;
  auto source_path = resolved(source);
  if (!source_path) return source_path.error();
  // Compares whole components, not characters: for source /a/b, the destination /a/b/c is inside
  // but /a/bc is not. A destination that runs out first, such as /a, is outside.
  auto d = folder->begin();
  for (auto s = source_path->begin(); s != source_path->end(); ++s, ++d)
    if (d == folder->end() || *d != *s) return false;
  return true;
}

Result<fs::path> move_entry(const fs::path& source, const fs::path& destination) {
  if (!source.has_filename()) return err("This item can't be moved.");
  auto inside = check_destination(source, destination);
  if (!inside) return inside.error();
  if (*inside) return err("A folder can't be moved into itself.");
  const fs::path target = destination / source.filename();
  // Moving an entry to the folder it is already in succeeds and changes nothing; without this the
  // next check would report the name as taken.
  if (target == source) return target;
  if (exists_no_follow(target))
    return err(in_quotes(display_name(source)) + " already exists in " +
               in_quotes(display_name(destination)) + ".");
  if (auto moved = platform::move_no_replace(source, target); !moved) return moved.error();
  return target;
}

Result<fs::path> copy_entry(const fs::path& source, const fs::path& destination) {
  if (!source.has_filename()) return err("This item can't be copied.");
  auto inside = check_destination(source, destination);
  if (!inside) return inside.error();
  if (*inside) return err("A folder can't be copied into itself.");
  fs::path target = destination / source.filename();
  // Copying into the entry's own folder always lands here, because the source itself holds the
  // name.
  if (exists_no_follow(target)) target = free_copy_name(source, destination);
  if (auto copied = copy_recursive(source, target); !copied) return copied.error();
  return target;
}

Result<void> copy_recursive(const fs::path& source, const fs::path& target) {
  return platform::copy_new(source, target);
}

std::string display_name(const fs::path& path) {
  if (path.has_filename()) return shown_file_name(path.filename().native());
  return platform::to_slash(path);
}

}  // namespace workspace::explorer
