/*
 * Installs an extension by building it completely in a staging folder inside the extensions folder
 * and then renaming it to its id. Both kinds of source, a GitHub archive and a local folder, end
 * in a candidate folder within staging, and from there on they share the same steps. The manifest
 * has to be read before the move because its id decides the target. Whatever is left in staging,
 * including a replaced old copy, goes when the install returns.
 */
#include "workspace/extensions_page/install.h"

#include <unistd.h>

#include <fstream>
#include <system_error>

#include "core/percent_encoding.h"
#include "workspace/extensions_page/archive.h"
#include "workspace/extensions_page/download.h"

namespace workspace::extensions_page {

namespace fs = std::filesystem;

namespace {

// Removes the staging folder however the install ends.
struct Staging {
  // Must be a folder that nothing else needs, as its whole content is deleted. Errors of that
  // deletion are ignored, since a destructor has nobody to report them to.
  fs::path dir;
  ~Staging() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Error os_error(const std::error_code& ec) {
  return err(ec.message());
}

Result<fs::path> download_and_unpack(const ExtensionSource::GitHub& source,
                                     const fs::path& staging) {
  const fs::path file = staging / ".download.tar.gz";
  {
    // The inner block closes this stream, and so flushes the last bytes, before the archive is
    // opened for unpacking.
    std::ofstream out(file, std::ios::binary);
    size_t received = 0;
    bool write_failed = false;
    GetOutcome got = get(archive_url(source), [&](std::string_view piece) {
      // At the cap reading stops as if the body had ended; the cut archive then fails
      // to unpack.
      const size_t room = kMaxArchiveBytes - received;
      // With 600 bytes of room and a piece of 1000, 600 are written and the result is false,
      // because take differs from the piece's size.
      const size_t take = std::min(room, piece.size());
      out.write(piece.data(), static_cast<std::streamsize>(take));
      received += take;
      write_failed = write_failed || !out;
      return take == piece.size() && !write_failed;
    });
    if (got.error.empty() && got.status == 404)
      return err("GitHub doesn't have that repository (or it's private).");
    if (!got.error.empty()) return err("Couldn't download it: " + got.error);
    if (got.status < 200 || got.status >= 300)
      return err("Couldn't download it: the server answered with status " +
                 std::to_string(got.status));
    if (write_failed) return err("Couldn't download it: the file couldn't be written");
  }
  const fs::path unpacked = staging / "unpacked";
  std::error_code ec;
  fs::create_directory(unpacked, ec);
  if (ec) return os_error(ec);
  if (auto done = unpack_tar_gz(file, unpacked); !done)
    return err("Couldn't unpack it: " + done.message());
  // The archive has to unpack to exactly one folder, which becomes the candidate. Plain files
  // beside it are ignored; no folder or two folders are refused.
  std::optional<fs::path> top;
  int folders = 0;
  fs::directory_iterator it(unpacked, ec);
  if (ec) return os_error(ec);
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    if (!fs::is_directory(it->path(), type_ec)) continue;
    ++folders;
    top = it->path();
  }
  if (folders != 1) return err("The download wasn't a GitHub archive.");
  return *top;
}

Result<fs::path> copy_local(const ExtensionSource::Local& source, const fs::path& staging) {
  std::error_code ec;
  // This test follows links, so the source itself may be a link to a folder, although links inside
  // it are left out by copy_dir.
  if (!fs::is_directory(source.path, ec)) return err(source.path.string() + " isn't a folder.");
  const fs::path candidate = staging / "extension";
  if (auto copied = copy_dir(source.path, candidate); !copied)
    return err("Couldn't copy it: " + copied.message());
  return candidate;
}

// Moves `candidate` to `target`; an old copy there is set aside first and put back when
// the move fails, so a failed update keeps the extension that worked.
Result<void> move_into_place(const fs::path& candidate, const fs::path& target,
                             const fs::path& staging) {
  std::error_code ec;
  const fs::path old = staging / ".previous";
  // The status of the entry itself is asked for, not of what it links to, so even a link whose
  // target is gone counts as an old copy and is moved aside.
  const bool had_old = fs::exists(fs::symlink_status(target, ec));
  if (had_old) {
    fs::rename(target, old, ec);
    if (ec) return err("Couldn't install it: " + ec.message());
  }
  // Staging lies in the same folder as the target, so this is a rename in place of a copy, and the
  // extension appears under its id with all its files at once.
  fs::rename(candidate, target, ec);
  if (ec) {
    std::error_code back;
    if (had_old) fs::rename(old, target, back);
    return err("Couldn't install it: " + ec.message());
  }
  return {};
}

}  // namespace

std::string archive_url(const ExtensionSource::GitHub& source) {
  // Encoded whole, so that a ref with "/", "?", "#" or ".." stays one path segment.
  const std::string ref = source.ref ? core::percent_encode(*source.ref, "") : "HEAD";
  return github_url() + "/" + source.owner + "/" + source.repo + "/archive/" + ref + ".tar.gz";
}

Result<void> copy_dir(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return os_error(ec);
  fs::directory_iterator it(from, ec);
  if (ec) return os_error(ec);
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return os_error(ec);
    const fs::path name = it->path().filename();
    if (name == ".git") continue;
    // Asks about the entry itself; a status that followed links would report the linked file or
    // folder, and the next test would never skip a link.
    const fs::file_status status = it->symlink_status(ec);
    if (ec) return os_error(ec);
    if (fs::is_symlink(status)) continue;
    if (fs::is_directory(status)) {
      ORV_TRY(copy_dir(it->path(), to / name));
    } else {
      fs::copy_file(it->path(), to / name, fs::copy_options::overwrite_existing, ec);
      if (ec) return os_error(ec);
    }
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops as if it were
  // done and the error is seen only here.
  if (ec) return os_error(ec);
  return {};
}

Result<extensions::Manifest> install(const ExtensionSource& source) {
  auto root = extensions::extensions_dir();
  if (!root) return err("There's no folder to install extensions into.");
  std::error_code ec;
  fs::create_directories(*root, ec);
  if (ec) return err("Couldn't create " + root->string() + ": " + ec.message());
  // The process id keeps two running programs apart, but installs within one process share this
  // name. Leftovers of an earlier process with the same id are removed first.
  const fs::path staging_dir = *root / (".staging-" + std::to_string(::getpid()));
  fs::remove_all(staging_dir, ec);
  fs::create_directories(staging_dir, ec);
  if (ec) return os_error(ec);
  // Declared after the folder is made and alive until the function returns, so each later return,
  // early or not, cleans up.
  Staging staging{staging_dir};

  Result<fs::path> candidate =
      std::holds_alternative<ExtensionSource::Local>(source.value)
          ? copy_local(std::get<ExtensionSource::Local>(source.value), staging_dir)
          : download_and_unpack(std::get<ExtensionSource::GitHub>(source.value), staging_dir);
  if (!candidate) return candidate.error();
  auto manifest = extensions::read_manifest(*candidate);
  if (!manifest) return manifest.error();
  {
    // Written into the candidate before the move, so that the source text arrives together with
    // the extension.
    std::ofstream out(*candidate / ".source", std::ios::binary | std::ios::trunc);
    out << source.to_source_text();
  }
  ORV_TRY(move_into_place(*candidate, *root / manifest->id, staging_dir));
  return manifest;
}

Result<void> uninstall(const extensions::InstalledExtension& extension) {
  auto root = extensions::extensions_dir();
  if (!root) return err("There's no extensions folder.");
  const fs::path parent = extension.dir.parent_path();
  // The comparison is made on the path text alone, without looking at the disk. The names "." and
  // ".." need their own test: the parent of root/".." is root, yet removing it would delete the
  // folder above.
  if (!extension.dir.has_parent_path() || parent.lexically_normal() != root->lexically_normal() ||
      extension.dir.filename() == ".." || extension.dir.filename() == ".")
    return err("That extension isn't in the extensions folder.");
  std::error_code ec;
  // A folder that is already gone isn't an error, so removing it twice succeeds.
  fs::remove_all(extension.dir, ec);
  if (ec) return err("Couldn't remove it: " + ec.message());
  return {};
}

}  // namespace workspace::extensions_page
