#include "workspace/extensions_page/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>

namespace workspace::extensions_page {

namespace fs = std::filesystem;

namespace {

struct ReaderFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterFree {
  void operator()(archive* a) const { archive_write_free(a); }
};

std::string library_error(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "the archive is damaged";
}

// Why an entry may not be unpacked; empty when it may.
std::string refusal(archive_entry* entry) {
  const char* raw = archive_entry_pathname(entry);
  const std::string name = raw ? raw : "";
  if (name.empty()) return "an entry has no name";
  if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) ||
      archive_entry_filetype(entry) == AE_IFLNK)
    return "it holds a link (" + name + ")";
  const fs::path path(name);
  if (path.is_absolute() || name.starts_with("/"))
    return "it holds an absolute path (" + name + ")";
  for (const auto& part : path)
    if (part == "..") return "it holds a path leading out of its folder (" + name + ")";
  return {};
}

bool is_file_or_folder(archive_entry* entry) {
  const auto type = archive_entry_filetype(entry);
  return type == AE_IFREG || type == AE_IFDIR;
}

Result<void> copy_data(archive* from, archive* to) {
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  for (;;) {
    int r = archive_read_data_block(from, &block, &size, &offset);
    if (r == ARCHIVE_EOF) return {};
    if (r < ARCHIVE_WARN) return err(library_error(from));
    if (archive_write_data_block(to, block, size, offset) < ARCHIVE_WARN)
      return err(library_error(to));
  }
}

}  // namespace

Result<void> unpack_tar_gz(const fs::path& archive_path, const fs::path& into) {
  std::unique_ptr<archive, ReaderFree> reader(archive_read_new());
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_filename(reader.get(), archive_path.c_str(), 64 * 1024) != ARCHIVE_OK)
    return err(library_error(reader.get()));
  std::unique_ptr<archive, WriterFree> writer(archive_write_disk_new());
  // The library's own guards as a second line behind the checks above (entries are
  // written to absolute paths inside `into`, so absolute paths can't be refused here).
  archive_write_disk_set_options(writer.get(),
                                 ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  for (;;) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(reader.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) return err(library_error(reader.get()));
    if (std::string why = refusal(entry); !why.empty()) return err(why);
    // Devices, pipes and the like have no place in an extension.
    if (!is_file_or_folder(entry)) continue;
    const std::string target = (into / archive_entry_pathname(entry)).string();
    archive_entry_set_pathname(entry, target.c_str());
    archive_entry_set_perm(entry, archive_entry_filetype(entry) == AE_IFDIR ? 0755 : 0644);
    if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN)
      return err(library_error(writer.get()));
    if (archive_entry_size(entry) > 0) ORV_TRY(copy_data(reader.get(), writer.get()));
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN)
      return err(library_error(writer.get()));
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK) return err(library_error(writer.get()));
  return {};
}

}  // namespace workspace::extensions_page
