#include "workspace/folders.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "core/utf8.h"
#include "platform/listing.h"
#include "unicode.h"

namespace workspace {

namespace {

bool ascii_only(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// The sort key: ASCII names lower-cased byte by byte (most names), others by Unicode.
std::string sort_key(std::string_view name) {
  if (!ascii_only(name)) return unicode::to_lower(name);
  std::string key(name);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

}  // namespace

std::filesystem::path folder_key(const std::filesystem::path& folder) {
  std::filesystem::path key;
  for (const std::filesystem::path& element : folder)
    if (!element.empty() && element != ".") key /= element;
  return key.empty() ? folder : key;
}

std::vector<DirEntry> read_dir_sorted(const std::filesystem::path& folder) {
  struct Keyed {
    std::string key;
    DirEntry entry;
  };
  std::vector<Keyed> keyed;
  for (platform::ListedEntry& listed : platform::list_folder(folder.string())) {
    if (listed.name == ".DS_Store" || !core::is_valid_utf8(listed.name)) continue;
    bool is_dir = listed.kind == platform::ListedEntry::Kind::Directory;
    std::filesystem::path path = folder / listed.name;
    if (listed.kind == platform::ListedEntry::Kind::Link) {
      std::error_code ec;
      is_dir = std::filesystem::is_directory(path, ec);
    }
    std::string key = sort_key(listed.name);
    keyed.push_back(
        {std::move(key), {gui::SharedString(std::move(listed.name)), std::move(path), is_dir}});
  }
  // Stable: entries equal under both keys keep the order the system listed them in.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.entry.is_dir != b.entry.is_dir) return a.entry.is_dir;
    return a.key < b.key;
  });
  std::vector<DirEntry> out;
  out.reserve(keyed.size());
  for (Keyed& k : keyed) out.push_back(std::move(k.entry));
  return out;
}

std::vector<FolderListing> list_folders(const std::vector<std::filesystem::path>& folders) {
  std::vector<FolderListing> out;
  out.reserve(folders.size());
  for (const auto& folder : folders) out.emplace_back(folder, read_dir_sorted(folder));
  return out;
}

}  // namespace workspace
