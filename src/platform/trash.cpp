#include "platform/trash.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/percent_encoding.h"
#include "platform/dirs.h"
#include "platform/fs.h"
#include "text/utf8.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Longest file name most file systems take; the record adds ".trashinfo" to the name.
constexpr size_t kMaxNameBytes = 255;
constexpr std::string_view kInfoSuffix = ".trashinfo";

struct TrashPlace {
  fs::path dir;
  std::optional<fs::path> topdir;  // set for a mount's own trash: Path is relative to it
};

std::optional<dev_t> device_of(const fs::path& p) {
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return st.st_dev;
}

// The device of `p`, or of its nearest existing ancestor when it does not exist yet.
std::optional<dev_t> device_of_nearest(fs::path p) {
  for (;;) {
    if (auto dev = device_of(p)) return dev;
    if (!p.has_relative_path()) return std::nullopt;
    p = p.parent_path();
  }
}

// The top folder of the mount that holds `folder`.
fs::path mount_top(fs::path folder, dev_t dev) {
  while (folder.has_relative_path()) {
    fs::path parent = folder.parent_path();
    if (device_of(parent) != dev) break;
    folder = parent;
  }
  return folder;
}

Result<void> make_private_dir(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0700) == 0) return {};
  int e = errno;
  struct stat st;
  if (e == EEXIST && ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  return err(e == EEXIST ? "“" + dir.string() + "” is not a folder" : std::strerror(e));
}

// The mount's own trash, which another user must not have put in place for us.
Result<fs::path> mount_trash(const fs::path& topdir) {
  fs::path dir = topdir / (".Trash-" + std::to_string(::getuid()));
  ORV_TRY(make_private_dir(dir));
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return err("the trash folder of its drive isn't safe to use");
  return dir;
}

Result<TrashPlace> trash_for(const fs::path& item, dev_t dev) {
  if (auto home = home_trash_dir(); home && device_of_nearest(*home) == dev) {
    ORV_TRY(ensure_private_dir(*home));
    return TrashPlace{*home, std::nullopt};
  }
  fs::path topdir = mount_top(item.parent_path(), dev);
  auto dir = mount_trash(topdir);
  if (!dir.ok()) return dir.error();
  return TrashPlace{*dir, topdir};
}

// The name of the n-th try: "notes.txt", "notes.2.txt", "notes.3.txt"…, cut short so
// that its record's name still fits.
std::string candidate_name(const std::string& name, bool is_dir, int n) {
  size_t dot = is_dir ? std::string::npos : name.rfind('.');
  if (dot == 0) dot = std::string::npos;
  std::string stem = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  std::string number = n == 1 ? "" : "." + std::to_string(n);
  size_t room = kMaxNameBytes - kInfoSuffix.size();
  if (stem.size() + number.size() + ext.size() > room) {
    if (ext.size() + number.size() >= room) ext.clear();
    stem.resize(text::floor_char_boundary(stem, room - number.size() - ext.size()));
  }
  return stem + number + ext;
}

std::string deletion_date() {
  time_t now = ::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// Creates the record under a name no other item uses; EEXIST means "try the next name".
int create_record(const fs::path& info, std::string_view contents) {
  int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  bool ok = write_all(fd, contents) && ::fsync(fd) == 0;
  int e = errno;
  ::close(fd);
  if (ok) return 0;
  ::unlink(info.c_str());
  return e;
}

int move_noreplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  // File systems without the flag: the record reserved the name and nothing lies there.
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::optional<fs::path> home_trash_dir() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data == '/') return fs::path(data) / "Trash";
  if (auto home = home_dir()) return *home / ".local" / "share" / "Trash";
  return std::nullopt;
}

Result<TrashedItem> move_to_trash(const fs::path& target) {
  std::string shown = target.filename().string();
  auto fail = [&](std::string why) -> Result<TrashedItem> {
    // The system's texts start a sentence ("No such file…"); here they end one.
    if (why.size() > 1 && std::isupper(static_cast<unsigned char>(why[0])) &&
        std::islower(static_cast<unsigned char>(why[1])))
      why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    return err("Couldn't move “" + (shown.empty() ? target.string() : shown) +
               "” to the trash: " + why + ".");
  };
  std::error_code ec;
  fs::path abs = fs::absolute(target, ec).lexically_normal();
  if (ec) return fail(ec.message());
  if (!abs.has_filename()) abs = abs.parent_path();
  if (!abs.has_relative_path()) return fail("the root folder can't be trashed");
  // Links above the item are resolved; the item itself, even a link, is what moves.
  fs::path parent = fs::canonical(abs.parent_path(), ec);
  if (ec) return fail(ec.message());
  fs::path item = parent / abs.filename();
  struct stat st;
  if (::lstat(item.c_str(), &st) != 0) return fail(std::strerror(errno));

  auto place = trash_for(item, st.st_dev);
  if (!place.ok()) return fail(place.message());
  fs::path files = place->dir / "files", infos = place->dir / "info";
  for (const fs::path& dir : {files, infos}) {
    if (auto made = make_private_dir(dir); !made.ok()) return fail(made.message());
  }
  fs::path recorded = place->topdir ? item.lexically_relative(*place->topdir) : item;
  std::string contents = "[Trash Info]\nPath=" + core::percent_encode(recorded.native(), "/") +
                         "\nDeletionDate=" + deletion_date() + "\n";

  const std::string name = item.filename().string();
  for (int n = 1; n <= 10000; ++n) {
    std::string candidate = candidate_name(name, S_ISDIR(st.st_mode), n);
    fs::path info = infos / (candidate + std::string(kInfoSuffix));
    fs::path file = files / candidate;
    int e = create_record(info, contents);
    if (e == EEXIST) continue;
    if (e != 0) return fail(std::strerror(e));
    e = move_noreplace(item, file);
    if (e == 0) return TrashedItem{file, info};
    ::unlink(info.c_str());
    if (e != EEXIST) return fail(std::strerror(e));
  }
  return fail("the trash holds too many items of that name");
}

}  // namespace platform
