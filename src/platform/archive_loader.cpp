/*
 * Binds libarchive's C functions by name at run time into a table of function pointers, so that
 * callers reach the library through the table instead of linking against it.
 */
#include "platform/archive_loader.h"

#include "platform/shared_library.h"

namespace platform {
namespace {

// The number in the file name is part of the library's ABI: another one may come with changed
// signatures, so check the table's types before changing it.
constexpr LibraryName kArchiveLibrary{"libarchive.so.13", "the archive library", "libarchive"};

// Each string must be the exact exported symbol and its field must have that function's signature:
// a lookup by name can't check types, so a mismatch would show only in a call.
void resolve_archive(SymbolFinder& f, ArchiveApi& api) {
  f.resolve("archive_read_new", api.read_new);
  f.resolve("archive_read_free", api.read_free);
  f.resolve("archive_read_support_filter_gzip", api.read_support_filter_gzip);
  f.resolve("archive_read_support_format_tar", api.read_support_format_tar);
  f.resolve("archive_read_open_filename", api.read_open_filename);
  f.resolve("archive_read_next_header", api.read_next_header);
  f.resolve("archive_read_data_block", api.read_data_block);
  f.resolve("archive_write_disk_new", api.write_disk_new);
  f.resolve("archive_write_disk_set_options", api.write_disk_set_options);
  f.resolve("archive_write_header", api.write_header);
  f.resolve("archive_write_data_block", api.write_data_block);
  f.resolve("archive_write_finish_entry", api.write_finish_entry);
  f.resolve("archive_write_close", api.write_close);
  f.resolve("archive_write_free", api.write_free);
  f.resolve("archive_error_string", api.error_string);
  f.resolve("archive_entry_pathname", api.entry_pathname);
  f.resolve("archive_entry_set_pathname", api.entry_set_pathname);
  f.resolve("archive_entry_hardlink", api.entry_hardlink);
  f.resolve("archive_entry_symlink", api.entry_symlink);
  f.resolve("archive_entry_filetype", api.entry_filetype);
  f.resolve("archive_entry_set_perm", api.entry_set_perm);
  f.resolve("archive_entry_size", api.entry_size);
}

}  // namespace

// A failed load comes back as the result's error; the table is read-only to callers.
Result<const ArchiveApi*> archive_library() {
  return loaded_once<ArchiveApi>(
      [] { return load_library<ArchiveApi>(kArchiveLibrary, resolve_archive); });
}

}  // namespace platform
