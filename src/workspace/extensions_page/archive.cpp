#include "workspace/extensions_page/archive.h"

#include <memory>
#include <string>

#include "platform/archive_loader.h"

namespace workspace::extensions_page {

namespace fs = std::filesystem;

namespace {

// Loaded before any archive is opened, so the deleters and helpers below can't meet a
// missing library.
const platform::ArchiveApi& lib() {
  return **platform::archive_library();
}

struct ReaderFree {
  void operator()(archive* a) const { lib().read_free(a); }
};
struct WriterFree {
  void operator()(archive* a) const { lib().write_free(a); }
};

std::string library_error(archive* a) {
  const char* text = lib().error_string(a);
  return text ? text : "the archive is damaged";
}

// Why an entry may not be unpacked; empty when it may.
std::string refusal(archive_entry* entry) {
  const char* raw = lib().entry_pathname(entry);
  const std::string name = raw ? raw : "";
  if (name.empty()) return "an entry has no name";
  if (lib().entry_hardlink(entry) || lib().entry_symlink(entry) ||
      lib().entry_filetype(entry) == AE_IFLNK)
    return "it holds a link (" + name + ")";
  const fs::path path(name);
  if (path.is_absolute() || name.starts_with("/"))
    return "it holds an absolute path (" + name + ")";
  for (const auto& part : path)
    if (part == "..") return "it holds a path leading out of its folder (" + name + ")";
  return {};
}

bool is_file_or_folder(archive_entry* entry) {
  const auto type = lib().entry_filetype(entry);
  return type == AE_IFREG || type == AE_IFDIR;
}

Result<void> copy_data(archive* from, archive* to) {
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  for (;;) {
    int r = lib().read_data_block(from, &block, &size, &offset);
    if (r == ARCHIVE_EOF) return {};
    if (r < ARCHIVE_WARN) return err(library_error(from));
    if (lib().write_data_block(to, block, size, offset) < ARCHIVE_WARN)
      return err(library_error(to));
  }
}

}  // namespace

Result<void> unpack_tar_gz(const fs::path& archive_path, const fs::path& into) {
  if (auto loaded = platform::archive_library(); !loaded) return loaded.error();
  std::unique_ptr<archive, ReaderFree> reader(lib().read_new());
  lib().read_support_filter_gzip(reader.get());
  lib().read_support_format_tar(reader.get());
  if (lib().read_open_filename(reader.get(), archive_path.c_str(), 64 * 1024) != ARCHIVE_OK)
    return err(library_error(reader.get()));
  std::unique_ptr<archive, WriterFree> writer(lib().write_disk_new());
  // The library's own guards as a second line behind the checks above (entries are
  // written to absolute paths inside `into`, so absolute paths can't be refused here).
  lib().write_disk_set_options(writer.get(),
                               ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  for (;;) {
    archive_entry* entry = nullptr;
    int r = lib().read_next_header(reader.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) return err(library_error(reader.get()));
    if (std::string why = refusal(entry); !why.empty()) return err(why);
    // Devices, pipes and the like have no place in an extension.
    if (!is_file_or_folder(entry)) continue;
    const std::string target = (into / lib().entry_pathname(entry)).string();
    lib().entry_set_pathname(entry, target.c_str());
    lib().entry_set_perm(entry, lib().entry_filetype(entry) == AE_IFDIR ? 0755 : 0644);
    if (lib().write_header(writer.get(), entry) < ARCHIVE_WARN)
      return err(library_error(writer.get()));
    if (lib().entry_size(entry) > 0) ORV_TRY(copy_data(reader.get(), writer.get()));
    if (lib().write_finish_entry(writer.get()) < ARCHIVE_WARN)
      return err(library_error(writer.get()));
  }
  if (lib().write_close(writer.get()) != ARCHIVE_OK) return err(library_error(writer.get()));
  return {};
}

}  // namespace workspace::extensions_page
