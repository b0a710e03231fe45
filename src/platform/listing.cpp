/*
 * Lists one folder and reads small files with plain system calls, for walks that do both many
 * times. Both functions report trouble through their results, an empty list or a SmallRead value,
 * and give no reason.
 */
#include "platform/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

ListedEntry::Kind kind_of(unsigned char type) {
  switch (type) {
    case DT_DIR:
      return ListedEntry::Kind::Directory;
    case DT_REG:
      return ListedEntry::Kind::File;
    case DT_LNK:
      return ListedEntry::Kind::Link;
    // list_folder settles DT_UNKNOWN before calling, so what arrives here is a FIFO, socket,
    // device or the like.
    default:
      return ListedEntry::Kind::Other;
  }
}

}  // namespace

std::vector<ListedEntry> list_folder(const std::string& folder) {
  std::vector<ListedEntry> entries;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return entries;
  while (dirent* e = ::readdir(dir)) {
    const char* name = e->d_name;
    // Skips exactly "." and ".."; names such as ".git" or "..a" are kept.
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    unsigned char type = e->d_type;
    // Some file systems don't report kinds, and only then is a system call spent on the entry.
    if (type == DT_UNKNOWN) {
      struct stat st;
      // lstat keeps a link a link; an entry removed since it was read is skipped.
      if (::lstat((folder + "/" + name).c_str(), &st) != 0) continue;
      type = S_ISDIR(st.st_mode)   ? DT_DIR
             : S_ISREG(st.st_mode) ? DT_REG
             : S_ISLNK(st.st_mode) ? DT_LNK
                                   : DT_FIFO;
    }
    entries.push_back(ListedEntry{name, kind_of(type)});
  }
  ::closedir(dir);
  return entries;
}

SmallRead read_small_file(const std::string& path, uint64_t max_bytes, std::string& out) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would wait.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return SmallRead::Unreadable;
  struct stat st;
  SmallRead result = SmallRead::Unreadable;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    result = static_cast<uint64_t>(st.st_size) <= max_bytes ? SmallRead::Read : SmallRead::TooLarge;
  if (result == SmallRead::Read) {
    // A string reused between calls keeps its capacity, so most reads need no allocation once it
    // has grown. TooLarge leaves the previous content in place, so the result must be checked
    // before `out` is used.
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < out.size()) {
      const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) result = SmallRead::Unreadable;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    // A file that shrank after fstat ends early and still counts as Read, with only the bytes that
    // were there.
    out.resize(got);
  }
  ::close(fd);
  return result;
}

}  // namespace platform
