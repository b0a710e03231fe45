#include "platform/archive_loader.h"

#include <string>

#include "platform/shared_library.h"

namespace platform {
namespace {

constexpr const char* kArchiveLibrary = "libarchive.so.13";

Result<ArchiveApi> load_archive() {
  Result<void*> opened = open_library(kArchiveLibrary, "the archive library");
  if (!opened) return opened.error();
  void* l = *opened;
  ArchiveApi api{};
  std::string missing;
  resolve_symbol(l, "archive_read_new", api.read_new, missing);
  resolve_symbol(l, "archive_read_free", api.read_free, missing);
  resolve_symbol(l, "archive_read_support_filter_gzip", api.read_support_filter_gzip, missing);
  resolve_symbol(l, "archive_read_support_format_tar", api.read_support_format_tar, missing);
  resolve_symbol(l, "archive_read_open_filename", api.read_open_filename, missing);
  resolve_symbol(l, "archive_read_next_header", api.read_next_header, missing);
  resolve_symbol(l, "archive_read_data_block", api.read_data_block, missing);
  resolve_symbol(l, "archive_write_disk_new", api.write_disk_new, missing);
  resolve_symbol(l, "archive_write_disk_set_options", api.write_disk_set_options, missing);
  resolve_symbol(l, "archive_write_header", api.write_header, missing);
  resolve_symbol(l, "archive_write_data_block", api.write_data_block, missing);
  resolve_symbol(l, "archive_write_finish_entry", api.write_finish_entry, missing);
  resolve_symbol(l, "archive_write_close", api.write_close, missing);
  resolve_symbol(l, "archive_write_free", api.write_free, missing);
  resolve_symbol(l, "archive_error_string", api.error_string, missing);
  resolve_symbol(l, "archive_entry_pathname", api.entry_pathname, missing);
  resolve_symbol(l, "archive_entry_set_pathname", api.entry_set_pathname, missing);
  resolve_symbol(l, "archive_entry_hardlink", api.entry_hardlink, missing);
  resolve_symbol(l, "archive_entry_symlink", api.entry_symlink, missing);
  resolve_symbol(l, "archive_entry_filetype", api.entry_filetype, missing);
  resolve_symbol(l, "archive_entry_set_perm", api.entry_set_perm, missing);
  resolve_symbol(l, "archive_entry_size", api.entry_size, missing);
  if (!missing.empty()) {
    return err(std::string("the archive library ") + kArchiveLibrary +
               " is not a usable libarchive: it has no " + missing);
  }
  return api;
}

}  // namespace

Result<const ArchiveApi*> archive_library() {
  // Never destroyed: an unpacking thread may still use it while the program exits.
  static const Result<ArchiveApi>& loaded = *new Result<ArchiveApi>(load_archive());
  if (!loaded) return loaded.error();
  return &loaded.value();
}

}  // namespace platform
